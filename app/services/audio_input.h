#pragma once

#include <QString>

namespace quib {

// A sound input device as the system lists it.
struct AudioInput {
    QString id;   // stable across runs (the sound server's name of the device)
    QString name; // what the user reads
    bool operator==(const AudioInput&) const = default;
};

} // namespace quib
