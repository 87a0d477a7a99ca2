#include "app/services/engine/server_trust.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace quib {

namespace {

bool ownedByUs(const struct stat& info)
{
    return info.st_uid == 0 || info.st_uid == ::getuid();
}

// The folder that holds the file, and every folder above it.
bool trustedFolders(const QString& file)
{
    QString folder = QFileInfo(file).absolutePath();
    bool holder = true;
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) || !ownedByUs(info))
            return false;
        // Above the holder, a sticky folder (as /tmp) lets nobody rename what others own.
        const bool othersWrite = info.st_mode & (S_IWGRP | S_IWOTH);
        if (othersWrite && (holder || !(info.st_mode & S_ISVTX)))
            return false;
        if (folder == QLatin1String("/"))
            return true;
        folder = QFileInfo(folder).absolutePath();
        holder = false;
    }
}

bool trustedFile(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) && ownedByUs(info) &&
           !(info.st_mode & (S_IWGRP | S_IWOTH)) && (info.st_mode & S_IXUSR);
}

} // namespace

bool trustedProgramFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString target = QFileInfo(absolute).canonicalFilePath();
    if (target.isEmpty() || !trustedFile(target) || !trustedFolders(target))
        return false;
    // A link is only as safe as the folder it sits in.
    return target == absolute || trustedFolders(absolute);
}

} // namespace quib
