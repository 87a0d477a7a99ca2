#pragma once

#include <QString>

namespace quib {

// One answer of the inference server to a chat request.
struct ChatReply {
    // The content text of the first choice, trimmed.
    QString content;
    // The reply stopped at the token limit ("finish_reason" "length"): its content is unfinished.
    bool cut = false;
    // The prompt's length in tokens ("usage") and how many of them the server evaluated rather
    // than took from its prompt cache ("timings"); -1 when the server does not say.
    int promptTokens = -1;
    int promptEvaluated = -1;
};

} // namespace quib
