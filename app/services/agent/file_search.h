#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quib {

// Finds files and folders by name below one folder. The name is plain text, matched as a part
// of each entry's name ignoring case; it is never a pattern. Symbolic links are never entered,
// so a link loop cannot trap the walk, and reported only when their own name matches and they
// lead to a place inside the folder. Hidden entries are skipped like the desktop's own search
// does.
class FileSearch {
public:
    static constexpr int kMaxFindings = 5;

    // Paths (the folder as given, then the path below it), shallower ones first, at most
    // `limit`. Unreadable folders are skipped; a missing folder or a blank name finds nothing.
    // Never fails. Blocks while it walks: use find() from the event loop.
    static QStringList walk(const QString& folder, const QString& name, int limit = kMaxFindings);

    // `path` with every symbolic link followed, also for a path that does not exist (yet):
    // its deepest existing folder resolved, the rest as written. Relative paths are taken from
    // the working folder. Empty when nothing of it can be resolved.
    static QString resolved(const QString& path);
    // Whether `path` is `folder` or lies below it, compared as written.
    static bool isWithin(const QString& path, const QString& folder);

    // walk() on a worker thread, so a large folder does not freeze the window.
    static QCoro::Task<QStringList> find(QString folder, QString name, int limit = kMaxFindings);
};

} // namespace quib
