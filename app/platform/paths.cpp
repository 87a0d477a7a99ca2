/*
 * Builds folder paths from Qt's standard locations, looking them up again on each call; the data
 * and cache folders also go through ensured(), which creates them.
 */
#include "app/platform/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace quib {

namespace {

QString ensured(QStandardPaths::StandardLocation location)
{
    const QString dir = QStandardPaths::writableLocation(location);
    QDir().mkpath(dir);
    return dir;
}

class StandardPaths final : public Paths {
public:
    QString appSupportDir() const override { return ensured(QStandardPaths::AppDataLocation); }
    QString cacheDir() const override { return ensured(QStandardPaths::CacheLocation); }
    QString tempDir() const override { return cacheDir(); }
    QString autostartDir() const override
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    }
};

} // namespace

QString standardConfigDir()
{
    // The generic location carries no application name, so the app's folder is appended.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/VelmoraQuib");
}

QString Paths::configDir() const
{
    // The settings store calls the same function without a Paths object, so both name one folder.
    return standardConfigDir();
}

std::unique_ptr<Paths> makeStandardPaths()
{
    return std::make_unique<StandardPaths>();
}

} // namespace quib
