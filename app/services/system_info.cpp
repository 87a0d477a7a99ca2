#include "app/services/system_info.h"

#include "app/services/errors.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <qcoroprocess.h>

namespace quib {

namespace {

constexpr qint64 kDefaultMemoryBytes = 8589934592;  // 8 GiB
constexpr double kBytesPerGb = 1073741824.0;

// The value after "key:" on the first line that starts with `key`; empty when unreadable.
QString firstField(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Files under /proc report a size of 0, so atEnd() holds before anything is read: read
    // until a read gives nothing instead.
    for (;;) {
        const QByteArray bytes = file.readLine();
        if (bytes.isEmpty())
            return {};
        const QString line = QString::fromUtf8(bytes);
        if (!line.startsWith(key))
            continue;
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
}

qint64 memoryBytes(const QString& meminfoPath)
{
    // "MemTotal:       16318412 kB"
    static const QRegularExpression kKilobytes(QStringLiteral("^(\\d+)\\s*kB$"));
    const auto match = kKilobytes.match(firstField(meminfoPath, QStringLiteral("MemTotal")));
    bool ok = false;
    const qint64 kb = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    return ok ? kb * 1024 : kDefaultMemoryBytes;
}

} // namespace

QCoro::Task<SystemInfo> SystemInfo::detect(SystemProbes probes)
{
    SystemInfo info;
    info.memoryGb = double(memoryBytes(probes.meminfoPath)) / kBytesPerGb;
    const QString chip = firstField(probes.cpuinfoPath, QStringLiteral("model name"));
    info.chip = chip.isEmpty() ? unknownChip() : chip;

    QProcess uname;
    const QStringList arguments{QStringLiteral("-m")};
    uname.start(probes.unameProgram, arguments);
    if (!uname.waitForStarted())  // returns as soon as exec succeeded or failed
        throw QuibError(QStringLiteral("No se pudo ejecutar uname"));
    co_await qCoro(uname).waitForFinished();
    const QString arch = QString::fromUtf8(uname.readAllStandardOutput()).trimmed();
    info.isArm = arch == QLatin1String("arm64") || arch == QLatin1String("aarch64");
    co_return info;
}

ModelSpec SystemInfo::recommend() const
{
    ModelSpec choice = catalog().front();
    for (const auto& model : catalog())
        if (memoryGb * 0.35 >= model.sizeGb())
            choice = model;
    return choice;
}

} // namespace quib
