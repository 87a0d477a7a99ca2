#include "host/sound/sound_player.h"

#include "host/sound/file_sound.h"

#include "desktop/desktop_files.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>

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
    {"Pop", "audio-volume-change"},       {"Glass", "complete"}, {"Funk", "dialog-warning"},
    {"Submarine", "message-new-instant"}, {"Tink", "bell"},
};
const char* const kThemeExtensions[] = {".oga", ".ogg", ".wav"};

} // namespace

SoundPlayer::SoundPlayer(QStringList themeFolders, QAudioDevice output, QObject* parent)
    : QObject(parent), themeFolders_(themeFolders.isEmpty() ? freedesktopThemeFolders() : std::move(themeFolders)),
      output_(std::move(output))
{
}

SoundPlayer::~SoundPlayer()
{
    // Moved out first: a sink closing below may run the event loop, which may end other sounds.
    auto playing = std::move(playing_);
    auto named = std::move(namedPlaying_);
    auto ended = std::move(ended_);
}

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
    auto sound = std::make_unique<FileSound>(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), volume);
    if (!sound->start(output_)) {
        opened(false);
        return;
    }
    connect(sound.get(), &FileSound::finished, this, [this, s = sound.get()] { finished(s); });
    playing_.push_back(std::move(sound));
    opened(true);
}

// Moves an ended sound to the ones let go of from the event loop: it may still be inside its
// own signal now.
void SoundPlayer::finished(QObject* sound)
{
    const auto retire = [&](auto& list) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == sound; });
        if (it == list.end())
            return;
        ended_.push_back(std::move(*it));
        list.erase(it);
        QTimer::singleShot(0, this, &SoundPlayer::letGoOfEnded);
    };
    retire(playing_);
    retire(namedPlaying_);
}

void SoundPlayer::letGoOfEnded()
{
    // Swapped out first: letting go may run the event loop, which may come back here.
    auto ended = std::move(ended_);
    ended_.clear();
}

std::optional<QString> SoundPlayer::soundFile(const QString& name) const
{
    const auto* named = std::find_if(std::begin(kNamedSounds), std::end(kNamedSounds),
                                     [&](const NamedSound& n) { return name == QLatin1String(n.name); });
    if (named == std::end(kNamedSounds))
        return std::nullopt;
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
    auto player = std::make_unique<QMediaPlayer>();
    player->setAudioOutput(new QAudioOutput(device, player.get()));
    QMediaPlayer* p = player.get();
    connect(p, &QMediaPlayer::mediaStatusChanged, this, [this, p](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            finished(p);
    });
    connect(p, &QMediaPlayer::errorOccurred, this, [this, p] { finished(p); });
    namedPlaying_.push_back(std::move(player));
    p->setSource(QUrl::fromLocalFile(*file));
    p->play();
}

QList<PlayingSound> SoundPlayer::playingFiles() const
{
    QList<PlayingSound> sounds;
    for (const auto& sound : playing_)
        sounds.append({sound->source(), sound->volume()});
    return sounds;
}

QList<QUrl> SoundPlayer::namedPlaying() const
{
    QList<QUrl> sources;
    for (const auto& player : namedPlaying_)
        sources << player->source();
    return sources;
}

} // namespace quib::host
