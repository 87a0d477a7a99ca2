// Builds the Debian package from this build tree, checks it with lintian, unpacks it with
// `dpkg -x` into a scratch folder and starts its program from there: nothing of the build or
// source tree may be what it runs on.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The exit code starts at -1, which stands for a program that did not start, did not finish in
// time or crashed.
struct Ran {
    int exitCode = -1;
    QString out, err;
};

Ran run(const QString& program, const QStringList& arguments, int timeoutMs = 300000,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // The wait also fails when the program could not be started. After a timeout the second wait
    // lets the killed process end before its QProcess is destroyed, and the output gathered so far
    // is dropped.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // QProcess gives no valid exit code after a crash, so a crash is turned into -1 as well.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Asks xwininfo for a window with this title on the display of the test's own environment. It
// exits with an error while there is no such window, and a window that exists but is not mapped
// yet does not report IsViewable.
bool windowViewable()
{
    const Ran info = run("xwininfo", {"-name", "Velmora Quib"}, 5000);
    return info.exitCode == 0 && info.out.contains("IsViewable");
}

// The package is built once for the whole suite, as that is slow, and the tests only read it. The
// temporary folder must outlive them all, so it is a static pointer that the suite's teardown
// deletes.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString source = qEnvironmentVariable("QUIB_SOURCE_DIR");
        const QString build = qEnvironmentVariable("QUIB_BUILD_DIR");
        ASSERT_FALSE(source.isEmpty());
        ASSERT_FALSE(build.isEmpty());
        out_ = new QTemporaryDir;
        const Ran made = run(source + "/scripts/package-deb.sh", {build, out_->path()});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // The script's standard output is taken as the path of the package, so it must print
        // nothing else there.
        deb_ = made.out.trimmed();
    }
    static void TearDownTestSuite()
    {
        delete out_;
        out_ = nullptr;
    }

    static inline QTemporaryDir* out_ = nullptr;
    static inline QString deb_;
};

} // namespace

TEST_F(Package, HoldsTheInstallTreeAndItsDependencies)
{
    ASSERT_TRUE(QFileInfo::exists(deb_)) << deb_.toStdString();
    // A name such as velmora-quib_1.2_amd64.deb or velmora-quib_1.2.3_amd64.deb passes.
    EXPECT_TRUE(QRegularExpression("/velmora-quib_\\d+\\.\\d+(\\.\\d+)?_[a-z0-9]+\\.deb$").match(deb_).hasMatch())
        << deb_.toStdString();

    const Ran listing = run("dpkg-deb", {"-c", deb_});
    ASSERT_EQ(listing.exitCode, 0);
    // The newline added to each path ties the match to the end of a listing line. A longer name
    // such as libApp.so.1 does not count, nor does a symbolic link, whose line goes on with its
    // target.
    for (const char* path : {"./usr/bin/velmora-quib", "./usr/lib/velmora-quib/libApp.so",
                             "./usr/lib/velmora-quib/libQuibChannel.so", "./usr/lib/velmora-quib/libQuibLog.so",
                             "./usr/lib/velmora-quib/libquib_ocr.so", "./usr/share/velmora-quib/sfx/hello.wav",
                             "./usr/share/applications/velmora-quib.desktop",
                             "./usr/share/icons/hicolor/16x16/apps/velmora-quib.png",
                             "./usr/share/icons/hicolor/256x256/apps/velmora-quib.png",
                             "./usr/share/metainfo/app.velmoraquib.Quib.metainfo.xml",
                             "./usr/share/man/man1/velmora-quib.1.gz", "./usr/share/doc/velmora-quib/copyright"})
        EXPECT_TRUE(listing.out.contains(QString::fromLatin1(path) + '\n')) << path;
    EXPECT_FALSE(listing.out.contains("VelmoraQuib\n")) << "the program is installed under the name people type";

    // Names are searched as plain substrings, so a version condition or a suffix, as in
    // libqt6core6t64, still passes.
    const Ran depends = run("dpkg-deb", {"-f", deb_, "Depends"});
    for (const char* package : {"libqt6core6", "libqt6widgets6", "libtesseract5", "libespeak-ng1", "xdg-utils",
                                "libglib2.0-bin", "qt6-qpa-plugins", "tesseract-ocr-spa"})
        EXPECT_TRUE(depends.out.contains(package)) << package << " in " << depends.out.toStdString();
}

TEST_F(Package, LintianFindsNeitherErrorsNorWarnings)
{
    // A limit of 0 lists every occurrence of a tag. The exit code is only compared with -1,
    // because lintian also exits with an error when it has findings, and those are reported line
    // by line below.
    const Ran lintian = run("lintian", {"--tag-display-limit", "0", deb_});
    ASSERT_NE(lintian.exitCode, -1) << "lintian did not finish";
    QStringList found;
    for (const QString& line : lintian.out.split('\n'))
        if (line.startsWith("E: ") || line.startsWith("W: "))
            found << line;
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST_F(Package, ItsProgramStartsFromAScratchFolderOnItsOwnFiles)
{
    QTemporaryDir scratch;
    ASSERT_EQ(run("dpkg", {"-x", deb_, scratch.path()}).exitCode, 0);
    const QString program = scratch.path() + "/usr/bin/velmora-quib";
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With LD_LIBRARY_PATH kept, the loader could take libraries from the build tree and hide one
    // that the package lacks.
    for (const char* name : {"LD_LIBRARY_PATH", "QUIB_SOURCE_DIR", "QUIB_BUILD_DIR"})
        env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("XDG_STATE_HOME", home.path() + "/state");
    env.insert("XDG_RUNTIME_DIR", home.path());
    // The window has to be a real X11 one, or xwininfo could not find it.
    env.insert("QT_QPA_PLATFORM", "xcb");

    QProcess quib;
    quib.setProcessEnvironment(env);
    quib.setWorkingDirectory(home.path());
    quib.start(program, {});
    ASSERT_TRUE(quib.waitForStarted());
    bool shown = false;
    // Only the sleeps are counted, 300 of 100 ms, so the time xwininfo takes comes on top of the
    // 30 seconds.
    for (int waited = 0; waited < 30000 && !shown; waited += 100) {
        shown = windowViewable();
        if (!shown)
            QThread::msleep(100);  // polling another process
    }
    ASSERT_TRUE(shown) << quib.readAllStandardError().toStdString();

    // Every file it has mapped comes from the package or the system.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(quib.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromUtf8(maps.readAll());
    EXPECT_TRUE(mapped.contains(scratch.path() + "/usr/lib/velmora-quib/libApp.so"));
    EXPECT_TRUE(mapped.contains(scratch.path() + "/usr/lib/velmora-quib/libQuibChannel.so"));
    // The two variables were removed from the child's environment only, so they can still be read
    // here. The slash keeps a sibling such as build-old from matching build.
    for (const char* tree : {"QUIB_BUILD_DIR", "QUIB_SOURCE_DIR"})
        EXPECT_FALSE(mapped.contains(qEnvironmentVariable(tree) + '/')) << tree;

    // The second start gets the same environment, so both processes see the same home and runtime
    // folders. It only asks: the first process must then end by itself with exit code 0.
    EXPECT_EQ(run(program, {"--quit"}, 15000, env).exitCode, 0);
    ASSERT_TRUE(quib.waitForFinished(15000));
    EXPECT_EQ(quib.exitCode(), 0);
}
