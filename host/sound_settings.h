#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quib::host {

// The desktop's sound settings, where the user picks and unmutes a microphone: the first
// installed desktop entry among GNOME's and KDE's sound settings and the PulseAudio volume
// control, started with `gio launch` (program and argument list, no shell).
class SoundSettings {
public:
    // Desktop entry ids in order of preference.
    static const QStringList kEntryIds;

    // `dataDirs` are the XDG data folders in order of precedence (empty: the environment's);
    // `launcher` is the program that starts a desktop entry file.
    explicit SoundSettings(QStringList dataDirs = {}, QString launcher = QStringLiteral("gio"));

    // The entry file that open() would start; nothing when none is installed.
    std::optional<QString> entryFile() const;
    // Starts the settings without waiting for them. False when no entry is installed or the
    // launcher cannot be started.
    bool open() const;

private:
    QStringList dataDirs_;
    QString launcher_;
};

} // namespace quib::host
