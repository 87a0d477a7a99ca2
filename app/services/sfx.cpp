/*
 * Plays a named sound by trying a WAV file first and a system sound second, both through `Native`.
 * The folder is searched for on first use and then kept in a static slot, which `setFolder()` can
 * overwrite. Exceptions derived from `std::exception` end inside `play()`, so callers just hear
 * nothing.
 */
#include "app/services/sfx.h"

#include "app/services/native.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dlfcn.h>

#include <map>

namespace quib {

namespace {

// Giggles have no entry here, so without a playable file they stay silent.
const std::map<QString, QString>& systemSounds()
{
    static const std::map<QString, QString> table{
        {QStringLiteral("hello"), QStringLiteral("Pop")},
        {QStringLiteral("wake"), QStringLiteral("Pop")},
        {QStringLiteral("shock"), QStringLiteral("Funk")},
        {QStringLiteral("ding"), QStringLiteral("Submarine")},
        {QStringLiteral("ok"), QStringLiteral("Tink")},
        {QStringLiteral("listen"), QStringLiteral("Tink")},
        {QStringLiteral("sleep"), QStringLiteral("Pop")},
    };
    return table;
}

QString& folderSlot()
{
    static QString folder;
    return folder;
}

QString libraryFolder()
{
    // Asks the dynamic loader which binary contains this very function, giving the library's own
    // path and not that of the host executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString findFolder()
{
    // Installed: lib/velmora-quib/libApp.so and share/velmora-quib/sfx.
    const QString installed = QDir::cleanPath(libraryFolder() + QStringLiteral("/../../share/velmora-quib/sfx"));
    // With the library in /usr/lib/velmora-quib, the two steps up lead to
    // /usr/share/velmora-quib/sfx.
    if (QFileInfo(installed).isDir())
        return installed;
    const QString beside = libraryFolder() + QStringLiteral("/assets/sfx");
    if (QFileInfo(beside).isDir())
        return beside;
#ifdef QUIB_SOURCE_DIR
    return QStringLiteral(QUIB_SOURCE_DIR "/app/assets/sfx");
#else
    return installed;
#endif
}

} // namespace

QString Sfx::folder()
{
    QString& folder = folderSlot();
    // Setting an empty path therefore triggers a fresh search on the next call.
    if (folder.isEmpty())
        folder = findFolder();
    return folder;
}

void Sfx::setFolder(const QString& path)
{
    folderSlot() = path;
}

QCoro::Task<> Sfx::play(QString name, double volume)
{
    const QString path = folder() + QLatin1Char('/') + name + QStringLiteral(".wav");
    try {
        if (QFileInfo::exists(path)) {
            // A false reply falls through to the system sound, just like a missing file.
            const bool played = co_await Native::playFile(path, volume);
            if (played)
                co_return;
        }
        const auto& table = systemSounds();
        if (const auto it = table.find(name); it != table.end())
            co_await Native::playSound(it->second);
    } catch (const std::exception&) {
        // a sound is never worth a failure
    }
}

QCoro::Task<> Sfx::giggle()
{
    static QRandomGenerator random(QRandomGenerator::securelySeeded());
    // The upper bound is exclusive, so this yields 1, 2 or 3.
    const QString name = QStringLiteral("giggle") + QString::number(random.bounded(1, 4));
    co_await play(name);
}

} // namespace quib
