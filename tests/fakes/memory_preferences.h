#pragma once

#include "app/platform/preferences.h"

#include <QMap>

namespace quib::test {

// An in-memory store that records writes and can be told to fail at one key.
class MemoryPreferences final : public Preferences {
public:
    QVariant read(const QString& key) const override { return values.value(key); }
    bool write(const QString& key, const QVariant& value) override
    {
        if (key == failAt)
            return false;
        values.insert(key, value);
        writes << key;
        return true;
    }
    bool removeAll() override
    {
        values.clear();
        return true;
    }
    bool flush() override { return true; }

    QMap<QString, QVariant> values;
    QStringList writes;
    QString failAt;
};

} // namespace quib::test
