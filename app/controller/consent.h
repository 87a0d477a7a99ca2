#pragma once

#include "app/platform/completer.h"

#include <QString>

#include <memory>

namespace quib {

// An answer to a consent question; always and never are remembered per target.
enum class Consent { once, always, no, never };

// The question awaiting an answer: may Quib `verb` in `target`?
struct ConsentRequest {
    QString target;
    QString verb;
    std::shared_ptr<Completer<Consent>> completer = std::make_shared<Completer<Consent>>();
};

} // namespace quib
