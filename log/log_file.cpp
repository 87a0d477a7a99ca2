/*
 * Formats log entries and appends them to a file that is turned over by size. write() passes the
 * user's path and the standard cap to append(), which builds the entry before taking the lock, so
 * threads wait only for the file work.
 */
#include "log/log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {

namespace {

// Built on first use, so an entry logged while other globals are being constructed finds it ready.
std::mutex& writeLock()
{
    static std::mutex lock;
    return lock;
}

QByteArray entry(QStringView source, QStringView text)
{
    // Cut before trimming; the test below looks at the original length, so the mark appears only
    // when text was really cut off.
    QString body = text.left(LogFile::kEntryCapChars).toString().trimmed();
    if (text.size() > LogFile::kEntryCapChars)
        body += QStringLiteral(" […]");
    body.replace(QLatin1Char('\r'), QString());
    body.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return (stamp + QStringLiteral(" [") + source.toString() + QStringLiteral("] ") + body + QLatin1Char('\n')).toUtf8();
}

// write() may take fewer bytes than asked: after 60 of 100 the loop goes on with the other 40. A
// failure can leave part of the entry in the file.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

QString LogFile::userFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG base directories must be absolute; a relative one is ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/VelmoraQuib");
}

QString LogFile::userPath()
{
    return userFolder() + QStringLiteral("/quib.log");
}

bool LogFile::makeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    // Reached only for a folder made just now; an existing one keeps its permissions.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void LogFile::write(QStringView source, QStringView text)
{
    append(userPath(), kCapBytes, source, text);
}

void LogFile::append(const QString& path, qint64 capBytes, QStringView source, QStringView text)
{
    const QByteArray bytes = entry(source, text);
    const QByteArray file = QFile::encodeName(path);
    const std::lock_guard<std::mutex> guard(writeLock());
    if (!makeFolder(QFileInfo(path).absolutePath()))
        return;
    struct stat info {};
    // With a cap of 1000 and a file of 950 bytes, an entry of 50 still fits, while one of 60
    // renames the file first. An empty file is never renamed, even for an entry larger than the
    // cap.
    if (::stat(file.constData(), &info) == 0 && info.st_size > 0 && info.st_size + bytes.size() > capBytes)
        ::rename(file.constData(), (file + ".1").constData());
    // Private to the user: paths and program output may say more than they should to others.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, bytes);
    ::close(fd);
}

} // namespace quib
