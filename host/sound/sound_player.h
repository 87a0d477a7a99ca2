#pragma once

#include "host/sound/sound_output.h"

#include <QAudioDevice>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMediaPlayer;

namespace quib::host {

class FileSound;

// Plays the app's sound files and the desktop's named alert sounds. Main thread only; every
// callback runs on the main thread.
class SoundPlayer : public QObject, public SoundOutput {
    Q_OBJECT
public:
    // `themeFolders` are searched in order for the files of the named sounds; empty means the
    // freedesktop sound theme ("sounds/freedesktop/stereo") below each XDG data folder. Files
    // play on `output` (none: the system's default output at each sound).
    explicit SoundPlayer(QStringList themeFolders = {}, QAudioDevice output = {}, QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Reads the WAV file at `path` and starts it at `volume` (0 to 1). `opened` runs once,
    // inside the call: true when playback started; false when the file is missing or cannot be
    // decoded or played (nothing plays then). A started sound stays in playing() until it has
    // been heard to its end, or its device gave up. Sounds overlap; none cuts another.
    void playFile(const QString& path, float volume, std::function<void(bool)> opened) override;

    // Starts the desktop's sound for a system sound name ("Pop", "Glass", "Funk", "Submarine",
    // "Tink"). A name without a sound, or whose file is not installed, plays nothing.
    void playSound(const QString& name) override;

    // The file of the named sound, when installed.
    std::optional<QString> soundFile(const QString& name) const;

    // Sounds started by playFile() that have not ended yet, oldest first.
    const std::vector<std::unique_ptr<FileSound>>& playing() const { return playing_; }
    // Files of the named sounds that are still playing, oldest first.
    QList<QUrl> namedPlaying() const override;
    QList<PlayingSound> playingFiles() const override;

    static QStringList freedesktopThemeFolders();

private:
    void finished(QObject* sound);
    void letGoOfEnded();

    QStringList themeFolders_;
    QAudioDevice output_;
    // Sounds are owned here rather than by Qt's parent chain: an audio sink runs the event loop
    // while it closes, and a sound must not be reached by a deferred delete while it goes.
    std::vector<std::unique_ptr<FileSound>> playing_;
    std::vector<std::unique_ptr<QMediaPlayer>> namedPlaying_;
    std::vector<std::unique_ptr<QObject>> ended_; // let go of from the event loop
};

} // namespace quib::host
