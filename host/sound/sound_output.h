#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace quib::host {

// A sound file that a call started and that is still being heard.
struct PlayingSound {
    QUrl source;
    float volume = 0;
};

// What the dispatcher asks of sound playback ("playFile", "playSound"). Main thread only; every
// callback runs on the main thread.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Reads the WAV file at `path` and starts it at `volume` (0 to 1). `opened` runs once,
    // inside the call: true when playback started; false when the file is missing or cannot be
    // decoded or played (nothing plays then). Sounds overlap; none cuts another.
    virtual void playFile(const QString& path, float volume, std::function<void(bool)> opened) = 0;
    // Starts the desktop's sound for a system sound name ("Pop", "Glass", "Funk", "Submarine",
    // "Tink"). A name without a sound, or whose file is not installed, plays nothing.
    virtual void playSound(const QString& name) = 0;

    // Files started by playFile() that have not ended yet, oldest first.
    virtual QList<PlayingSound> playingFiles() const = 0;
    // Files of the named sounds that are still playing, oldest first.
    virtual QList<QUrl> namedPlaying() const = 0;
};

} // namespace quib::host
