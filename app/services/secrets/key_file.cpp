/*
 * Reads, replaces and removes a key held as UTF-8 text in one file. Each call works from the path
 * alone and remembers nothing, so a read sees what the last completed write left. A write fills a
 * sibling named with ".new" and renames it over the target, so a failure part way leaves the
 * earlier key readable.
 */
#include "app/services/secrets/key_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {

std::optional<QString> KeyFile::read() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An older file left open to others is narrowed before the key is used.
    if (file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
        ::fchmod(file.handle(), 0600);
    QString key = QString::fromUtf8(file.readAll()).trimmed();
    // A file holding only whitespace counts as no key, so a caller that gets a value never gets an
    // empty one.
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

bool KeyFile::write(const QString& key) const
{
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Created private from the first byte, then moved over the old one in one step.
    const QByteArray temp = QFile::encodeName(path_ + QStringLiteral(".new"));
    ::unlink(temp.constData());
    // O_EXCL refuses an existing name, so a temporary left by an interrupted write has to be
    // unlinked first.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    const QByteArray bytes = key.toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    // Synced before the rename, so the final name never points at contents still waiting to reach
    // the disk.
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.constData(), QFile::encodeName(path_).constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool KeyFile::remove() const
{
    return !QFile::exists(path_) || QFile::remove(path_);
}

bool KeyFile::exists() const
{
    return QFile::exists(path_);
}

} // namespace quib
