// Starts the real VelmoraQuib on the test's X server with empty per-user folders.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
    bool viewable = false;
};

// xwininfo for the window titled "Velmora Quib"; nothing until it exists.
std::optional<Geometry> findWindow()
{
    QProcess xwininfo;
    xwininfo.start("xwininfo", {"-name", "Velmora Quib"});
    xwininfo.waitForFinished(5000);
    if (xwininfo.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
    auto field = [&](const char* name) {
        const auto m = QRegularExpression(QString(name) + ":\\s+(-?\\d+)").match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return Geometry{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                    field("Height"), out.contains("IsViewable")};
}

std::optional<Geometry> waitForWindow(int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (auto g = findWindow(); g && g->viewable)
            return g;
        QThread::msleep(100);  // polling another process; no virtual time here
    }
    return std::nullopt;
}

} // namespace

TEST(HostStartup, FirstStartShowsTheCentredSetupWindowAndWritesTheSettings)
{
    const QString program = qEnvironmentVariable("QUIB_HOST_PROGRAM");
    ASSERT_FALSE(program.isEmpty());
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("QT_QPA_PLATFORM", "xcb");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());

    ASSERT_TRUE(waitForWindow(30000)) << first.readAllStandardError().toStdString();
    // The first start stores the voice defaults while it decides on the welcome.
    QFile settings(home.path() + "/config/VelmoraQuib/VelmoraQuib.ini");
    for (int waited = 0; waited < 10000 && !settings.exists(); waited += 100)
        QThread::msleep(100);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("voiceV=2"));

    const auto window = findWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 600);
    EXPECT_EQ(window->height, 760);
    EXPECT_EQ(window->x, (1440 - 600) / 2);
    EXPECT_EQ(window->y, (900 - 760) / 2);

    // A second launch hands over to the first one and leaves.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}
