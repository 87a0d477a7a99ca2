/*
 * Plays sound files at a given volume and the desktop's theme sounds by name. The two kinds take
 * separate paths: playFile() starts a FileSound kept in `playing_`, while playSound() looks up a
 * theme file and gives it to a QMediaPlayer kept in `namedPlaying_`. Both lists hold what has not
 * ended yet, and the matching finished() takes an entry out and deletes it later. Sounds overlap,
 * since a new one leaves the lists' other entries alone.
 */
#include "host/sound_player.h"

#include "host/file_sound.h"

#include "desktop/desktop_files.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>

#include <algorithm>
#include <memory>

namespace quib::host {

namespace {

// System sound names and the theme sounds closest to them in character.
struct NamedSound {
    const char* name;
    const char* themeSound;
};
constexpr NamedSound kNamedSounds[] = {
    {"Pop", "audio-volume-change"},
    {"Glass", "complete"},
    {"Funk", "dialog-warning"},
    {"Submarine", "message-new-instant"},
    {"Tink", "bell"},
};
const char* const kThemeExtensions[] = {".oga", ".ogg", ".wav"};

} // namespace

// An empty folder list is replaced here once, so later changes to the data folders are not seen. A
// null `output` is kept as it is and means the default output at the time a named sound is played.
SoundPlayer::SoundPlayer(QStringList themeFolders, QAudioDevice output, QObject* parent)
    : QObject(parent),
      themeFolders_(themeFolders.isEmpty() ? freedesktopThemeFolders() : std::move(themeFolders)),
      output_(std::move(output))
{
}

SoundPlayer::~SoundPlayer() = default;

QStringList SoundPlayer::freedesktopThemeFolders()
{
    QStringList folders;
    for (const QString& dataDir : desktop::dataDirs())
        folders << QDir(dataDir).filePath(QStringLiteral("sounds/freedesktop/stereo"));
    return folders;
}

void SoundPlayer::playFile(const QString& path, float volume, std::function<void(bool)> opened)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        opened(false);
        return;
    }
    // The path is made absolute so that the URL does not depend on the working directory.
    auto* sound = new FileSound(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), volume, this);
    if (!sound->start(output_)) {
        // Nothing is connected or listed yet, so the sound can be deleted at once instead of
        // through the event loop.
        delete sound;
        opened(false);
        return;
    }
    connect(sound, &FileSound::finished, this, [this, sound] { finished(sound); });
    playing_.push_back(sound);
    opened(true);
}

void SoundPlayer::finished(FileSound* sound)
{
    // Looking the sound up first makes a second report of the same end harmless: it is no longer
    // listed, so it is not deleted twice.
    const auto it = std::find(playing_.begin(), playing_.end(), sound);
    if (it == playing_.end())
        return;
    playing_.erase(it);
    // This runs inside the sound's own signal, so the deletion has to wait for the event loop.
    sound->deleteLater();
}

std::optional<QString> SoundPlayer::soundFile(const QString& name) const
{
    const auto* named = std::find_if(std::begin(kNamedSounds), std::end(kNamedSounds),
                                     [&](const NamedSound& n) { return name == QLatin1String(n.name); });
    if (named == std::end(kNamedSounds))
        return std::nullopt;
    // The folder counts before the extension: for "Glass", complete.oga, complete.ogg and
    // complete.wav are tried in the first folder before the second is looked at. Names match
    // case-sensitively, so "glass" finds nothing.
    for (const QString& folder : themeFolders_) {
        for (const char* extension : kThemeExtensions) {
            const QString file = QDir(folder).filePath(QLatin1String(named->themeSound) + QLatin1String(extension));
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    return std::nullopt;
}

void SoundPlayer::playSound(const QString& name)
{
    const auto file = soundFile(name);
    if (!file)
        return;
    // Qt's media player crashes in its audio thread on a machine without any audio output.
    const QAudioDevice device = output_.isNull() ? QMediaDevices::defaultAudioOutput() : output_;
    if (device.isNull() || !QMediaDevices::audioOutputs().contains(device))
        return;
    auto* player = new QMediaPlayer(this);
    // The output is a child of the player and goes away with it.
    player->setAudioOutput(new QAudioOutput(device, player));
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            finished(player);
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this, player] { finished(player); });
    // Connected and listed before the source is set, because a bad file may be reported from
    // within setSource(), and finished() ignores a player that is not listed.
    namedPlaying_.push_back(player);
    player->setSource(QUrl::fromLocalFile(*file));
    player->play();
}

void SoundPlayer::finished(QMediaPlayer* player)
{
    // A broken file can report both InvalidMedia and an error; the second report finds nothing
    // here.
    const auto it = std::find(namedPlaying_.begin(), namedPlaying_.end(), player);
    if (it == namedPlaying_.end())
        return;
    namedPlaying_.erase(it);
    player->deleteLater();
}

QList<QUrl> SoundPlayer::namedPlaying() const
{
    QList<QUrl> sources;
    for (const QMediaPlayer* player : namedPlaying_)
        sources << player->source();
    return sources;
}

} // namespace quib::host
