#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quib {

// Finds files and folders by name below one folder. The name is plain text, matched as a part
// of each entry's name ignoring case; it is never a pattern. Symbolic links are reported when
// their own name matches but never entered, so a link loop cannot trap the walk and the walk
// never leaves the folder. Hidden entries are skipped like the desktop's own search does.
class FileSearch {
public:
    static constexpr int kMaxFindings = 5;

    // Paths (the folder as given, then the path below it), shallower ones first, at most
    // `limit`. Unreadable folders are skipped; a missing folder or a blank name finds nothing.
    // Never fails. Blocks while it walks: use find() from the event loop.
    static QStringList walk(const QString& folder, const QString& name, int limit = kMaxFindings);

    // walk() on a worker thread, so a large folder does not freeze the window.
    static QCoro::Task<QStringList> find(QString folder, QString name, int limit = kMaxFindings);
};

} // namespace quib
