#pragma once

namespace quib {

// Lets the owner of a download stop it. Shared between the caller (who cancels) and the
// download (which only reads it); never reset, so every new download gets a new token.
class CancelToken {
public:
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
};

} // namespace quib
