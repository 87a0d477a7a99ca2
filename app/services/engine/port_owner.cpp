/*
 * Decides whether a port is served by one given process. The kernel's TCP tables give the inodes
 * of the sockets listening on the port, and the links in the process's /proc fd folder give the
 * inodes it holds; each of the first must be among the second.
 */
#include "app/services/engine/port_owner.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

namespace quib {

namespace {

constexpr char kListenState[] = "0A";

// Inodes of the listening sockets on `port` in one of the kernel's socket tables.
void listeningInodes(const QString& table, int port, QSet<QByteArray>& inodes)
{
    // A table that cannot be opened adds nothing, as with tcp6 on a system without IPv6.
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return;
    file.readLine(); // the header
    // The table writes ports as four upper-case hex digits: 8080 is "1F90" and 80 is "0050".
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 10 || fields[3] != kListenState)
            continue;
        const QByteArray& local = fields[1]; // address:port in hexadecimal
        if (local.mid(local.lastIndexOf(':') + 1) == portHex)
            inodes.insert(fields[9]);
    }
}

} // namespace

bool listensOnlyBy(qint64 pid, int port)
{
    QSet<QByteArray> listening;
    listeningInodes(QStringLiteral("/proc/net/tcp"), port, listening);
    listeningInodes(QStringLiteral("/proc/net/tcp6"), port, listening);
    if (listening.isEmpty() || pid <= 0)
        return false;
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    QSet<QByteArray> owned;
    // QDir::System is needed because links to sockets point to no real file and would otherwise be
    // left out.
    for (const QString& fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fdDir + QLatin1Char('/') + fd);
        // readlink adds no terminator, so its length decides the text; -1, for a descriptor closed
        // meanwhile, gives an empty one.
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        const QByteArray text(target, length > 0 ? length : 0);
        if (text.startsWith("socket:[") && text.endsWith(']'))
            owned.insert(text.mid(8).chopped(1));
    }
    for (const QByteArray& inode : listening)
        if (!owned.contains(inode))
            return false;
    return true;
}

} // namespace quib
