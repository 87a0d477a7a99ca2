#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace quib::test {

// The bytes of a zip holding `files` (paths relative to its root, each file holding its own
// path), made with CMake's archiver below `workDir`. Empty when it could not be made.
inline QByteArray zipOf(const QString& workDir, const QStringList& files)
{
    const QString stage = workDir + QStringLiteral("/zip-stage");
    const QString zip = workDir + QStringLiteral("/made.zip");
    QDir(stage).removeRecursively();
    QFile::remove(zip);
    for (const QString& name : files) {
        const QString path = stage + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(name.toUtf8());
    }
    QProcess cmake;
    cmake.setWorkingDirectory(stage);
    cmake.start(QStandardPaths::findExecutable(QStringLiteral("cmake")),
                QStringList{QStringLiteral("-E"), QStringLiteral("tar"), QStringLiteral("cf"), zip,
                            QStringLiteral("--format=zip")} + files);
    cmake.waitForFinished();
    QFile made(zip);
    return made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
}

} // namespace quib::test
