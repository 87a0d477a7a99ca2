/*
 * Finds the first installed desktop entry of a sound settings program and passes its path to the
 * launcher, run as a detached process.
 */
#include "host/sound_settings.h"

#include "desktop/desktop_files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace quib::host {

const QStringList SoundSettings::kEntryIds = {
    QStringLiteral("gnome-sound-panel"),
    QStringLiteral("kcm_pulseaudio"),
    QStringLiteral("org.pulseaudio.pavucontrol"),
    QStringLiteral("pavucontrol"),
    QStringLiteral("pavucontrol-qt"),
};

SoundSettings::SoundSettings(QStringList dataDirs, QString launcher)
    : dataDirs_(dataDirs.isEmpty() ? desktop::dataDirs() : std::move(dataDirs)),
      launcher_(std::move(launcher))
{
}

std::optional<QString> SoundSettings::entryFile() const
{
    // Ids form the outer loop, so their order outranks that of the folders: kcm_pulseaudio in the
    // last folder wins over pavucontrol in the first.
    for (const QString& id : kEntryIds) {
        for (const QString& dataDir : dataDirs_) {
            const QString file = QDir(dataDir).filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop"));
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    return std::nullopt;
}

bool SoundSettings::open() const
{
    const auto file = entryFile();
    // True means the launcher started, not that a settings window appeared; without an entry
    // nothing is run.
    return file && QProcess::startDetached(launcher_, {QStringLiteral("launch"), *file});
}

} // namespace quib::host
