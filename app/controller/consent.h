#pragma once

#include <QString>

#include <functional>

namespace quib {

// An answer to a consent question; always and never are remembered per target.
enum class Consent { once, always, no, never };

// The question awaiting an answer: may Quib `verb` in `target`?
struct ConsentRequest {
    QString target;
    QString verb;
    std::function<void(Consent)> complete;
};

} // namespace quib
