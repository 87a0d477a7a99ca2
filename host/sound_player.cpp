#include "host/sound_player.h"

#include "desktop/desktop_files.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QWaveDecoder>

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

// Reads the file's WAV header with the decoder that QSoundEffect uses. QSoundEffect reports
// neither Ready nor Error for a file that ends inside its header or its data, so such files
// must never reach it: they would leave the caller without an answer.
bool completeWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QWaveDecoder decoder(&file);
    bool known = false;
    QObject::connect(&decoder, &QWaveDecoder::formatKnown, [&] { known = true; });
    // A whole file is parsed inside open(); a header still unfinished after it is cut short.
    if (!decoder.open(QIODevice::ReadOnly) || !known)
        return false;
    return decoder.size() <= decoder.bytesAvailable();
}

} // namespace

SoundPlayer::SoundPlayer(QStringList themeFolders, QObject* parent)
    : QObject(parent),
      themeFolders_(themeFolders.isEmpty() ? freedesktopThemeFolders() : std::move(themeFolders))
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
    const QString file = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || !QFileInfo(file).isFile() || !completeWave(file)) {
        opened(false);
        return;
    }
    auto* sound = new QSoundEffect(this);
    sound->setVolume(volume >= 0 ? std::min(volume, 1.0f) : 0.0f);  // NaN too is silence
    // Loading runs off the main thread; the answer waits for its outcome, so that a file that
    // cannot be read is told as false rather than as a silent true.
    auto answered = std::make_shared<bool>(false);
    connect(sound, &QSoundEffect::statusChanged, this, [this, sound, answered, opened = std::move(opened)] {
        const auto status = sound->status();
        if (*answered) {
            if (status == QSoundEffect::Error)
                finished(sound);
            return;
        }
        if (status == QSoundEffect::Error) {
            *answered = true;
            sound->deleteLater();
            opened(false);
        } else if (status == QSoundEffect::Ready) {
            *answered = true;
            playing_.push_back(sound);
            sound->play();
            const bool started = sound->isPlaying();
            if (!started)
                finished(sound);
            opened(started);
        }
    });
    connect(sound, &QSoundEffect::playingChanged, this, [this, sound, answered] {
        if (*answered && !sound->isPlaying())
            finished(sound);
    });
    sound->setSource(QUrl::fromLocalFile(file));
}

void SoundPlayer::finished(QSoundEffect* sound)
{
    const auto it = std::find(playing_.begin(), playing_.end(), sound);
    if (it == playing_.end())
        return;
    playing_.erase(it);
    sound->deleteLater();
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
    auto* player = new QMediaPlayer(this);
    player->setAudioOutput(new QAudioOutput(player));
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            finished(player);
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this, player] { finished(player); });
    namedPlaying_.push_back(player);
    player->setSource(QUrl::fromLocalFile(*file));
    player->play();
}

void SoundPlayer::finished(QMediaPlayer* player)
{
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
