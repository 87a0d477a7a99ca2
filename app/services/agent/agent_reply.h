#pragma once

#include "app/services/engine/chat_reply.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace quib {

// One model reply, its members checked for type.
struct AgentReply {
    QString say;
    std::vector<nlohmann::ordered_json> actions;
    bool keepGoing = false;
};

// Reads a reply of the model. A text that is no JSON object is said as it is (up to its last
// full word when it was cut), except half an object: of that only its "say" is said (see
// sayOfUnfinishedReply), and no action runs. Throws QuibError for a member of the wrong type
// (an action's "type" and "arg" too) and for half an object with nothing to say.
AgentReply parseReply(const ChatReply& answer);

// The text member `name` of `object`: `absent` when it is missing or null; QuibError when it
// has another type.
QString textMember(const nlohmann::ordered_json& object, const char* name, const QString& absent);

// What can be said of a reply that is not a whole JSON object because the model was stopped
// (or wandered off) in the middle of it: the "say" text that arrived, ended at its last full
// sentence, else at its last full word. A "say" whose closing quote arrived is kept whole.
// None when `text` is not the start of a JSON object or nothing sayable arrived.
std::optional<QString> sayOfUnfinishedReply(const QString& text);

// The "say" text of a reply still arriving: as much of it as has arrived, and whether its
// closing quote has. None when `text` is not the start of a JSON object with a "say" text.
struct SayArrived {
    QString text;
    bool closed = false;
};
std::optional<SayArrived> sayArrived(const QString& text);

// `text` up to its last full sentence, else without its last (possibly cut) word; trimmed.
QString cutAtLastSentenceOrWord(const QString& text);

} // namespace quib
