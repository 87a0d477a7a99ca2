#pragma once

#include <QString>
#include <QStringView>

namespace quib {

// The technical side of failures, for whoever looks into one: what the user is told is a short
// sentence, what went wrong in detail is written here. One file per user,
// $XDG_STATE_HOME/VelmoraQuib/quib.log (~/.local/state/VelmoraQuib/quib.log when unset), written
// by the app and the host. An entry that would take the file past its cap first turns the file
// into quib.log.1 (replacing the older one), so the two together stay under twice the cap.
//
// Writing never throws: a folder that cannot be made or a file that cannot be written loses the
// entry. Thread-safe; every write opens, appends and closes, so another process that writes the
// same file interleaves whole entries.
class LogFile {
public:
    static constexpr qint64 kCapBytes = 1 << 20;
    // Longer texts are cut, so one entry can never fill the file.
    static constexpr qsizetype kEntryCapChars = 16 * 1024;

    // The folder and the file as the environment names them now.
    static QString userFolder();
    static QString userPath();

    // Makes `folder` private to the user when it is missing; false when it cannot be made.
    static bool makeFolder(const QString& folder);

    // One entry in the user's log: the time, the part of Quib that writes it and the text
    // (its lines after the first indented).
    static void write(QStringView source, QStringView text);

    // The same into `path`, with `capBytes` as the size that starts a new file.
    static void append(const QString& path, qint64 capBytes, QStringView source, QStringView text);
};

} // namespace quib
