#include "app/platform/paths.h"
#include "app/platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {

namespace {

// QSettings writes its INI file through a temporary file and a rename, so a process killed
// during sync() leaves either the old file or the new one, never a torn one.
//
// The file is opened on first use, not when the object is made: taking over an abandoned lock
// writes and syncs a lock file to disk, milliseconds that the window's first frame, made
// before the settings are read, need not wait for.
class SettingsPreferences final : public Preferences {
public:
    explicit SettingsPreferences(const QString& filePath) : filePath_(filePath) {}

    QVariant read(const QString& key) const override { return settings().value(key); }

    bool write(const QString& key, const QVariant& value) override
    {
        if (!settings().isWritable())
            return false;
        settings().setValue(key, value);
        return true;
    }

    bool removeAll() override
    {
        settings().clear();
        return flush();
    }

    bool flush() override
    {
        settings().sync();
        // Written through a new file: it must not come out readable by others.
        makePrivate(settings().fileName());
        return settings().status() == QSettings::NoError;
    }

private:
    QSettings& settings() const
    {
        if (!settings_)
            open();
        return *settings_;
    }

    void open() const
    {
        const QString path = filePath_.isEmpty() ? defaultPath() : filePath_;
        if (filePath_.isEmpty())
            makePrivateFolder(QFileInfo(path).absolutePath());
        makePrivate(path);
        clearAbandonedLock(path);
        settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (settings_->status() == QSettings::FormatError)
            recoverFromCorruptFile();
    }

    static QString defaultPath()
    {
        return standardConfigDir() + QStringLiteral("/VelmoraQuib.ini");
    }

    // The file holds what Quib remembers about the user, their name, folders and consents:
    // for the user alone, like the log. Created empty and private before anything is written
    // to it, and narrowed when an older version left it open to others.
    static void makePrivate(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }

    static void makePrivateFolder(const QString& folder)
    {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A writer killed between creating QSettings' lock file and recording its owner in it leaves
    // a lock that QSettings only takes over after 30 s, stalling every save until then. Writing
    // the owner takes microseconds, so an ownerless lock older than half a second is abandoned.
    static void clearAbandonedLock(const QString& path)
    {
        QLockFile lock(path + QStringLiteral(".lock"));
        lock.setStaleLockTime(500);
        if (lock.tryLock(2000))
            lock.unlock();
    }

    // QSettings refuses to overwrite a file it could not parse, so nothing would ever be saved
    // again: keep the damaged file beside it for inspection and start a clean one with every
    // key that could still be read.
    void recoverFromCorruptFile() const
    {
        const QString path = settings_->fileName();
        QMap<QString, QVariant> readable;
        for (const QString& key : settings_->allKeys())
            readable.insert(key, settings_->value(key));
        settings_.reset();
        QFile::remove(path + QStringLiteral(".corrupt"));
        QFile::rename(path, path + QStringLiteral(".corrupt"));
        settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
        for (auto it = readable.begin(); it != readable.end(); ++it)
            settings_->setValue(it.key(), it.value());
        settings_->sync();
    }

    QString filePath_;
    mutable std::unique_ptr<QSettings> settings_;
};

} // namespace

std::unique_ptr<Preferences> makeSettingsPreferences(const QString& filePath)
{
    return std::make_unique<SettingsPreferences>(filePath);
}

} // namespace quib
