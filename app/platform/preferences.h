#pragma once

#include <QString>
#include <QVariant>

#include <memory>

namespace quib {

// The platform key-value store. Values are strings, bools, numbers or string lists; reads give
// an invalid QVariant for an absent key. Writes are buffered until flush(), which persists the
// whole store atomically (a crash mid-write never leaves a file that lost other keys).
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual QVariant read(const QString& key) const = 0;
    virtual bool write(const QString& key, const QVariant& value) = 0;
    virtual bool removeAll() = 0;
    virtual bool flush() = 0;
};

// QSettings in INI format under the user's config folder ("VelmoraQuib"), or at `filePath`.
std::unique_ptr<Preferences> makeSettingsPreferences(const QString& filePath = {});

} // namespace quib
