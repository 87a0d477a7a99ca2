/*
 * Places the app's folders under one temporary directory, making the support and cache folders
 * whenever they are asked for and only naming the two under config.
 */
#include "tests/fakes/temp_paths.h"

#include <QDir>

namespace quib::test {

namespace {

QString made(const QString& path)
{
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(path);
    return path;
}

} // namespace

TempPaths::TempPaths() = default;

QString TempPaths::appSupportDir() const
{
    return made(dir_.filePath(QStringLiteral("support")));
}

QString TempPaths::cacheDir() const
{
    return made(dir_.filePath(QStringLiteral("cache")));
}

QString TempPaths::tempDir() const
{
    return cacheDir();
}

QString TempPaths::autostartDir() const
{
    return dir_.filePath(QStringLiteral("config/autostart"));
}

QString TempPaths::configDir() const
{
    return dir_.filePath(QStringLiteral("config/VelmoraQuib"));
}

} // namespace quib::test
