/*
 * Checks the log writer through real files: where the path comes from, how an entry looks,
 * rotation at a size cap, writes from several threads and a folder that cannot be created. Each
 * test works in a temporary folder of its own. The path test steers the writer through scoped
 * environment variables; the others pass an explicit path and leave the environment alone.
 */
#include "log/log_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using quib::LogFile;

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv {
    // The old value is read in the initializer list, before the body overwrites it. The separate
    // flag is needed because qgetenv gives an empty array both for an unset variable and for an
    // empty one.
    ScopedEnv(const char* name, const QByteArray& value) : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv() { had ? qputenv(name, old) : qunsetenv(name); }
    const char* name;
    QByteArray old;
    bool had;
};

} // namespace

TEST(LogFile, FollowsTheStateFolderOfTheEnvironment)
{
    QTemporaryDir dir;
    {
        ScopedEnv state("XDG_STATE_HOME", dir.path().toUtf8());
        EXPECT_EQ(LogFile::userPath(), dir.path() + "/VelmoraQuib/quib.log");
        LogFile::write(u"host", u"no se pudo cargar la app");
        EXPECT_TRUE(readAll(LogFile::userPath()).contains("[host] no se pudo cargar la app"));
        // A private folder and file: paths and program output are nobody else's business.
        EXPECT_EQ(QFileInfo(LogFile::userFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        EXPECT_EQ(QFileInfo(LogFile::userPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    }
    ScopedEnv home("HOME", dir.path().toUtf8());
    // Both an empty and a relative value must fall back to .local/state below HOME. The inner
    // guard ends with each round, while the one for HOME lasts through both.
    for (const char* unset : {"", "relative/state"}) {
        ScopedEnv state("XDG_STATE_HOME", unset);
        EXPECT_EQ(LogFile::userPath(), dir.path() + "/.local/state/VelmoraQuib/quib.log") << unset;
    }
}

TEST(LogFile, EntriesCarryTimeAndSourceAndIndentTheirFollowingLines)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/deep/folder/quib.log";
    LogFile::append(path, LogFile::kCapBytes, u"engine", u"El motor de IA se cerró al iniciar.\r\nerror: bad model\nmore\n");
    const QString text = readAll(path);
    static const QRegularExpression kEntry(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[engine\\] El motor de IA se cerró al iniciar\\.\n"
        "    error: bad model\n    more\n$"));
    EXPECT_TRUE(kEntry.match(text).hasMatch()) << text.toStdString();

    // A huge text is cut instead of filling the file.
    LogFile::append(path, LogFile::kCapBytes, u"engine", QString(100000, QLatin1Char('x')));
    EXPECT_LT(QFileInfo(path).size(), 20000);
    EXPECT_TRUE(readAll(path).endsWith(QStringLiteral("x […]\n")));
}

TEST(LogFile, RotatesAtTheCapKeepingOneOlderFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/quib.log";
    constexpr qint64 kCap = 4096;
    // An entry takes about 43 bytes, so 400 of them come to some 17 KB, over four times the cap.
    // That forces several rotations, enough for a second older file to appear if one were kept.
    for (int i = 0; i < 400; ++i)
        LogFile::append(path, kCap, u"test", QStringLiteral("entrada %1").arg(i));
    EXPECT_LE(QFileInfo(path).size(), kCap);
    EXPECT_LE(QFileInfo(path + ".1").size(), kCap);
    EXPECT_FALSE(QFileInfo::exists(path + ".2"));
    // The newest entry is in the current file; the one before the rotation in the older one.
    const QString current = readAll(path);
    EXPECT_TRUE(current.contains("entrada 399\n"));
    // The first match is the oldest entry in the current file. If that is 380, the older file must
    // hold "entrada 379", so nothing was lost at the rotation. The newline in the search keeps 37
    // from matching 379.
    const int first = QRegularExpression("entrada (\\d+)").match(current).captured(1).toInt();
    EXPECT_TRUE(readAll(path + ".1").contains(QStringLiteral("entrada %1\n").arg(first - 1)));
}

TEST(LogFile, WritersOnManyThreadsLeaveWholeEntries)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/quib.log";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                LogFile::append(path, LogFile::kCapBytes, u"hilo", QStringLiteral("hilo %1 entrada %2 ").arg(t).arg(i).repeated(3));
        });
    for (auto& w : writers)
        w.join();
    const QStringList lines = readAll(path).split('\n', Qt::SkipEmptyParts);
    // Four threads with 200 entries each make 800 lines, provided they all fit below the cap
    // without a rotation.
    ASSERT_EQ(lines.size(), 800);
    // The text is written with a space at its end, but the pattern ends at the last digit, so the
    // writer must trim it.
    static const QRegularExpression kWhole(QStringLiteral("\\[hilo\\] (hilo \\d entrada \\d+ ){2}hilo \\d entrada \\d+$"));
    for (const QString& line : lines)
        ASSERT_TRUE(kWhole.match(line).hasMatch()) << line.toStdString();
}

TEST(LogFile, AFolderThatCannotBeMadeLosesTheEntryQuietly)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogFile::append(dir.path() + "/file/quib.log", LogFile::kCapBytes, u"test", u"perdida");
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/file/quib.log"));
}
