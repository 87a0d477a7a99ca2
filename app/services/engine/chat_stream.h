#pragma once

#include "app/services/engine/chat_reply.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace quib {

// Reads a chat answer streamed as server-sent events ("data: {…}" lines, as OpenAI-style servers
// send them): the content of the first choice piece by piece, and what its last events tell
// (finish reason, prompt figures). Lines it does not know are skipped.
class ChatStream {
public:
    // Takes the next bytes of the answer; true when the content grew.
    bool feed(const QByteArray& bytes);

    // The content so far, untrimmed.
    const QString& content() const { return content_; }
    // The server said the answer is over ("[DONE]" or a finish reason).
    bool finished() const { return finished_; }
    // The error an event reported instead of content, if any.
    const std::optional<QString>& error() const { return error_; }
    // The answer as a ChatReply: content trimmed, the figures of the events.
    ChatReply reply() const;

private:
    bool takeLine(const QByteArray& line);

    QByteArray pending_;
    std::string utf8_;
    QString content_;
    bool finished_ = false;
    bool cut_ = false;
    int promptTokens_ = -1;
    int promptEvaluated_ = -1;
    std::optional<QString> error_;
};

} // namespace quib
