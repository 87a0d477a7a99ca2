#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace quib::test {

// A desktop of our own for one test: fake `xdg-open` and `gio` first on PATH, recording every
// call (program, then arguments) in a log, and private XDG data folders for desktop entries.
// `gio launch` fails for an entry whose path contains "broken". The environment is restored
// when the object goes.
class FakeDesktop {
public:
    FakeDesktop()
        : savedPath_(qgetenv("PATH")), savedHome_(qgetenv("XDG_DATA_HOME")),
          savedDirs_(qgetenv("XDG_DATA_DIRS"))
    {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("home/applications"));
        root.mkpath(QStringLiteral("system/applications"));
        log_ = root.filePath(QStringLiteral("calls.log"));
        // Each call is one line: the program name and its arguments, separated by US (0x1f).
        const QByteArray record = "for a in \"${0##*/}\" \"$@\"; do printf '%s\\037' \"$a\"; done"
                                  " >> '" + log_.toUtf8() + "'; printf '\\n' >> '" + log_.toUtf8() + "'\n";
        writeTool(QStringLiteral("xdg-open"), "#!/bin/sh\n" + record + "exit 0\n");
        writeTool(QStringLiteral("gio"), "#!/bin/sh\n" + record
                                             + "case \"$2\" in *broken*) exit 1;; esac\nexit 0\n");
        setPath(bin());
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("system")).toUtf8());
    }
    ~FakeDesktop()
    {
        qputenv("PATH", savedPath_);
        restore("XDG_DATA_HOME", savedHome_);
        restore("XDG_DATA_DIRS", savedDirs_);
    }

    QString bin() const { return dir_.filePath(QStringLiteral("bin")); }
    QString homeApps() const { return dir_.filePath(QStringLiteral("home/applications")); }
    QString systemApps() const { return dir_.filePath(QStringLiteral("system/applications")); }

    // Puts PATH = `first` + the original PATH.
    void setPath(const QString& first) { qputenv("PATH", first.toUtf8() + ':' + savedPath_); }
    // PATH = only `folder`: no tool can be found.
    void setPathOnly(const QString& folder) { qputenv("PATH", folder.toUtf8()); }

    // Writes an application entry; `extra` lines go into its main group.
    QString addApp(const QString& folder, const QString& fileName, const QString& name,
                   const QString& extra = {}) const
    {
        const QString path = folder + QLatin1Char('/') + fileName;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra + "\n").toUtf8());
        return path;
    }

    // Every recorded call, oldest first: {program, arg1, …}.
    std::vector<QStringList> calls() const
    {
        std::vector<QStringList> out;
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList call = QString::fromUtf8(line).split(QChar(0x1f));
            call.removeLast();  // after the final separator
            out.push_back(call);
        }
        return out;
    }
    void clearCalls() const { QFile::remove(log_); }

private:
    void writeTool(const QString& name, const QByteArray& script)
    {
        QFile file(QDir(bin()).filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(script);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir dir_;
    QString log_;
    QByteArray savedPath_, savedHome_, savedDirs_;
};

} // namespace quib::test
