#pragma once

#include <QString>

namespace quib {

// One entry of a conversation sent to the model: role "system", "user" or "assistant".
struct Message {
    QString role;
    QString content;
};

} // namespace quib
