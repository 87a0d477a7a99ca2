#pragma once

#include <functional>
#include <utility>

namespace quib {

// Lets the owner of a download stop it. Shared between the caller (who cancels) and the
// download (which reads it, and may ask to hear of the cancel at once); never reset, so every new
// download gets a new token.
class CancelToken {
public:
    void cancel()
    {
        cancelled_ = true;
        if (onCancel_)
            onCancel_();
    }
    bool cancelled() const { return cancelled_; }
    // `callback` runs inside cancel(); an empty one stops that. One listener at a time.
    void whenCancelled(std::function<void()> callback) const { onCancel_ = std::move(callback); }

private:
    bool cancelled_ = false;
    mutable std::function<void()> onCancel_;
};

} // namespace quib
