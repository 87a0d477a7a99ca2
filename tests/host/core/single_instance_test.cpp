/*
 * Exercises the single-instance handshake with real Unix sockets, first between two separate
 * launch processes, then inside this one. A claim either takes a socket path, hands a word to the
 * instance already listening there, or refuses a folder it cannot accept. The remaining tests
 * cover a live socket against a leftover one, and the checks on the fallback folder that holds the
 * socket. Nearly all of it works in temporary folders, so what one test leaves behind cannot
 * decide another's result.
 */
#include "host/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using quib::host::SingleInstance;

namespace {

QStringList linesOf(QProcess& process)
{
    // Reading drains the process's output, so a later call returns just what came since; callers
    // that wait must accumulate. "first\n" splits into "first" and an empty piece, which is
    // dropped.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Launches that start at the same moment: one becomes the instance and gets the other's word.
TEST(SingleInstanceClaim, TwoLaunchesAtOnceGiveOneInstanceThatGetsTheOthersRequest)
{
    // Which launch wins depends on timing, so the race is run eight times, with a new folder per
    // round so no socket file carries over.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir runtime;
        const QString path = runtime.filePath(QStringLiteral("velmora-quib"));
        QProcess a, b;
        a.start(QStringLiteral(INSTANCE_LAUNCH), {path, QStringLiteral("reopen")});
        b.start(QStringLiteral(INSTANCE_LAUNCH), {path, QStringLiteral("wake")});
        ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
        QProcess* loser = nullptr;
        // The winner stays in its event loop until it is told to quit, so the first process seen
        // to have ended is the loser. The short waits also let QProcess notice the exit.
        while (!loser) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (a.state() == QProcess::NotRunning)
                loser = &a;
            else if (b.state() == QProcess::NotRunning)
                loser = &b;
            else if (!a.waitForFinished(20) && !b.waitForFinished(20))
                continue;
        }
        QProcess& winner = loser == &a ? b : a;
        EXPECT_EQ(linesOf(*loser), QStringList{"handed"}) << "both took the socket";
        // The winner must hear the loser's word, not its own: if a lost, b prints "got reopen".
        const QString word = loser == &a ? QStringLiteral("got reopen") : QStringLiteral("got wake");
        QStringList heard;
        for (int i = 0; i < 200 && !heard.contains(word); ++i) {
            winner.waitForReadyRead(50);
            heard += linesOf(winner);
        }
        // Comparing the whole list also checks the order, and that the winner's own word was not
        // delivered to it.
        EXPECT_EQ(heard, (QStringList{"first", word}));
        EXPECT_TRUE(SingleInstance::tell(path, QStringLiteral("quit")));
        EXPECT_TRUE(winner.waitForFinished(5000));
    }
}

TEST(SingleInstanceClaim, ALiveSocketIsNeverTakenAStaleOneIs)
{
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("velmora-quib"));
    // Declared outside the block because the listener's callback writes to it by reference.
    QStringList heard;
    {
        SingleInstance running(path);
        ASSERT_TRUE(running.listen([&](const QString& request) { heard << request; }));
        SingleInstance other(path);
        EXPECT_FALSE(other.listen([](const QString&) {}));
        // After the second listen has failed, the request must still reach the first instance, so
        // the failed attempt did not displace it.
        EXPECT_TRUE(SingleInstance::tell(path, QStringLiteral("wake")));
        for (int i = 0; i < 200 && heard.isEmpty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(heard, QStringList{"wake"});
    }
    // A socket file nobody listens on, as a crash leaves it: the next launch takes its place.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    // bind fails if the path already exists, so this also requires the instance destroyed above to
    // have left the path free.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    // Closing a Unix socket does not remove its file. Without this check the claim below might
    // merely be taking an empty path.
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(SingleInstance::claim(path, QStringLiteral("reopen")), SingleInstance::Claim::first);
    SingleInstance next(path);
    EXPECT_TRUE(next.listen([](const QString&) {}));
}

// Without XDG_RUNTIME_DIR the socket goes in a folder of the user's own in the temporary folder.
TEST(SingleInstanceClaim, TheFallbackFolderIsTheUsersOwnAndClosedToOthers)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("quib"));
    const QByteArray name = QFile::encodeName(folder);
    const auto mode = [&] {
        struct stat info {};
        // lstat looks at the entry itself, so a link would not report its target's mode. A missing
        // folder gives 0, which can't pass for 0700.
        return ::lstat(name.constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
    };
    struct Case {
        const char* what;
        std::function<bool()> make; // false: this case cannot be made here
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"missing", [] { return true; }, true},
        {"ours but open to others",
         [&] {
             // The explicit chmod is needed because the umask limits the mode mkpath gives. This
             // folder is accepted, but must come out as 0700 with the planted file gone.
             QDir().mkpath(folder);
             ::chmod(name.constData(), 0777);
             QFile planted(folder + QStringLiteral("/socket"));
             return planted.open(QIODevice::WriteOnly);
         },
         true},
        {"a link to a folder of ours", [&] { return QFile::link(tmp.path(), folder); }, false},
        {"a file", [&] { return QFile(folder).open(QIODevice::WriteOnly); }, false},
        {"another user's",
         [&] {
             QDir().mkpath(folder);
             ::chmod(name.constData(), 0700);
             // Without the right to change owners this returns false and the loop skips the case.
             return ::chown(name.constData(), 65534, 65534) == 0; // only root gives folders away
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a file or link left by the previous case, and fails harmlessly on a real folder,
        // which the next line clears. The link has to go first, since it points at tmp and a
        // recursive removal could work through tmp's own contents.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        if (!c.make())
            continue;
        const QString problem = SingleInstance::privateFolderProblem(folder);
        EXPECT_EQ(problem.isEmpty(), c.accepted) << problem.toStdString();
        if (c.accepted) {
            // For the "missing" case this also shows that the check created the folder.
            EXPECT_EQ(mode(), 0700u);
            EXPECT_TRUE(QDir(folder).isEmpty());
        }
    }
}

TEST(SingleInstanceClaim, ALaunchWithoutARuntimeFolderRefusesAnUnsafeFallback)
{
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    // Asked for after both variables change, since the fallback is built from the temporary
    // folder: user 1000 gets velmora-quib-1000/socket under tmp.
    const QString path = SingleInstance::defaultSocketPath();
    EXPECT_EQ(path, QDir::tempPath() + QStringLiteral("/velmora-quib-%1/socket").arg(getuid()));

    QFile::link(tmp.path(), QFileInfo(path).absolutePath()); // someone's link in its place
    QString problem;
    EXPECT_EQ(SingleInstance::claim(path, QStringLiteral("reopen"), &problem), SingleInstance::Claim::refused);
    EXPECT_TRUE(problem.contains(QStringLiteral("no es segura"))) << problem.toStdString();

    // Removes the link, not the folder it points to. The same claim then succeeds, so the link
    // alone caused the refusal.
    QFile::remove(QFileInfo(path).absolutePath());
    EXPECT_EQ(SingleInstance::claim(path, QStringLiteral("reopen")), SingleInstance::Claim::first);
    qputenv("TMPDIR", oldTmp);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

} // namespace
