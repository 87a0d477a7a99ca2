#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quib {

// Where Quib keeps secrets (today the own server's key): the desktop's secret service where
// one answers, otherwise a file only the user can read in Quib's config folder.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored key, or nothing when none is stored or it could not be read.
    virtual QCoro::Task<std::optional<QString>> readKey() = 0;
    // Stores the key (an empty one erases it); false when it could not be kept.
    virtual QCoro::Task<bool> writeKey(QString key) = 0;
    virtual QCoro::Task<> eraseKey() = 0;
    // True when the key lives in the file because no secret service answered: the settings
    // say so in one line.
    virtual bool keptInFile() const = 0;
};

} // namespace quib
