#pragma once

#include "app/platform/completer.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace quib {

// An answer to a consent question; always and never are remembered per target and verb.
enum class Consent { once, always, no, never };

// A standing question offers all four answers. A confirmation asks once more, whatever is
// stored, before a step that acts after the screen was read: it is answered for this step
// only, yes or no.
enum class ConsentKind { standing, confirmation };

// The question awaiting an answer: may Quib `verb` in `target`?
struct ConsentRequest {
    ConsentRequest(QString target_, QString verb_, QString detail_ = {},
                   ConsentKind kind_ = ConsentKind::standing)
        : target(std::move(target_)), verb(std::move(verb_)), detail(std::move(detail_)), kind(kind_)
    {
    }

    QString target;
    QString verb;
    // What the step is about to do (the text to type, the key, the address…); may be empty.
    QString detail;
    ConsentKind kind;
    // Completed once: with the answer, or with nothing when the question was withdrawn.
    std::shared_ptr<Completer<std::optional<Consent>>> completer =
        std::make_shared<Completer<std::optional<Consent>>>();
};

} // namespace quib
