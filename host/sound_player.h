#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QMediaPlayer;
class QSoundEffect;

namespace quib::host {

// Plays the app's sound files and the desktop's named alert sounds. Main thread only; every
// callback runs on the main thread.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    // `themeFolders` are searched in order for the files of the named sounds; empty means the
    // freedesktop sound theme ("sounds/freedesktop/stereo") below each XDG data folder.
    explicit SoundPlayer(QStringList themeFolders = {}, QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Reads the WAV file at `path` and starts it at `volume` (0 to 1). `opened` runs once, as
    // soon as the file has been read (inside the call when it is missing or already cached):
    // true when it opened and playback started; false when the file is missing or cannot be
    // decoded or played (nothing plays then). A started sound stays in playing() until it
    // ends, however it ends. Sounds overlap; none cuts another.
    void playFile(const QString& path, float volume, std::function<void(bool)> opened);

    // Starts the desktop's sound for a system sound name ("Pop", "Glass", "Funk", "Submarine",
    // "Tink"). A name without a sound, or whose file is not installed, plays nothing.
    void playSound(const QString& name);

    // The file of the named sound, when installed.
    std::optional<QString> soundFile(const QString& name) const;

    // Sounds started by playFile() that have not ended yet, oldest first.
    const std::vector<QSoundEffect*>& playing() const { return playing_; }
    // Files of the named sounds that are still playing, oldest first.
    QList<QUrl> namedPlaying() const;

    static QStringList freedesktopThemeFolders();

private:
    void finished(QSoundEffect* sound);
    void finished(QMediaPlayer* player);

    QStringList themeFolders_;
    std::vector<QSoundEffect*> playing_;        // children of this object
    std::vector<QMediaPlayer*> namedPlaying_;   // children of this object
};

} // namespace quib::host
