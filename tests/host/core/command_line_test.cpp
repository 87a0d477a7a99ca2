// The command line: what it understands, and the real program driving a running instance.
#include "host/command_line.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using quib::host::CommandLine;
using Command = CommandLine::Command;

TEST(CommandLine, UnderstandsItsOptionsAndNothingElse)
{
    const struct {
        QStringList arguments;
        Command command;
        bool understood;
    } cases[] = {
        {{}, Command::start, true},
        {{"--wake"}, Command::wake, true},
        {{"--stop"}, Command::stop, true},
        {{"--toggle"}, Command::toggle, true},
        {{"--settings"}, Command::settings, true},
        {{"--quit"}, Command::quit, true},
        {{"--version"}, Command::version, true},
        {{"-h"}, Command::help, true},
        {{"--wake", "--wake"}, Command::wake, true},
        {{"--wake", "--quit"}, Command::start, false},
        {{"--listen", "off"}, Command::listenOff, true},
        {{"--listen=on"}, Command::listenOn, true},
        {{"--listen"}, Command::start, false},
        {{"--listen", "quizá"}, Command::start, false},
        {{"--listen", "on", "--listen", "off"}, Command::start, false},
        {{"--wkae"}, Command::start, false},
        {{"wake"}, Command::start, false},
        // The toolkit's own options are its business.
        {{"-platform", "xcb", "--toggle"}, Command::toggle, true},
        {{"--style=fusion", "-reverse"}, Command::start, true},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.command, c.command) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.error.isEmpty(), c.understood) << c.arguments.join(' ').toStdString();
    }
    EXPECT_EQ(CommandLine::parse({"--wkae"}).error, "No entiendo «--wkae». Prueba «velmora-quib --help».");
    EXPECT_EQ(CommandLine::requestFor(Command::start), "reopen");
    EXPECT_EQ(CommandLine::requestFor(Command::toggle), "toggle");
    EXPECT_EQ(CommandLine::parse({"--listen", "quizá"}).error,
              "No entiendo «--listen quizá». Prueba «velmora-quib --help».");
    // What the running Quib does with each request: the tray item it stands for.
    const std::pair<Command, const char*> menuItems[] = {{Command::wake, "wake"},
                                                         {Command::toggle, "power"},
                                                         {Command::settings, "settings"},
                                                         {Command::listenOn, "listenOn"},
                                                         {Command::listenOff, "listenOff"},
                                                         {Command::quit, ""},
                                                         {Command::start, ""}};
    for (const auto& [command, item] : menuItems)
        EXPECT_EQ(CommandLine::menuIdFor(CommandLine::requestFor(command)), item);
}

namespace {

// The real program with private per-user folders, on the test's X server.
class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = qEnvironmentVariable("QUIB_HOST_PROGRAM");
        ASSERT_FALSE(program.isEmpty());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CACHE_HOME", home.path() + "/cache");
        env.insert("XDG_STATE_HOME", home.path() + "/state");
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.terminate();
            if (!first.waitForFinished(5000))
                first.kill();
        }
    }

    // The environment of a terminal without a display (a remote shell, a service).
    QProcessEnvironment withoutDisplay() const
    {
        QProcessEnvironment bare = env;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            bare.remove(name);
        return bare;
    }

    // A second launch with `arguments`, to its end.
    struct Ran {
        int exitCode;
        QString out, err;
    };
    Ran run(const QStringList& arguments, QProcessEnvironment environment = {})
    {
        QProcess later;
        later.setProcessEnvironment(environment.isEmpty() ? env : environment);
        later.start(program, arguments);
        if (!later.waitForFinished(15000)) {
            later.kill();
            return {-1, {}, {}};
        }
        return {later.exitCode(), QString::fromUtf8(later.readAllStandardOutput()),
                QString::fromUtf8(later.readAllStandardError())};
    }

    // Whether the window titled "Velmora Quib" is on screen; nothing when there is none.
    std::optional<bool> windowShown()
    {
        QProcess xwininfo;
        xwininfo.start("xwininfo", {"-name", "Velmora Quib"});
        xwininfo.waitForFinished(5000);
        if (xwininfo.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(xwininfo.readAllStandardOutput()).contains("IsViewable");
    }
    bool waitForWindow(bool shown, int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (windowShown() == shown)
                return true;
            QThread::msleep(100);  // polling another process; no virtual time here
        }
        return false;
    }

    // Settings and files of a user who finished the setup: Quib starts straight into the
    // overlay on the stand-in inference server, silent and not listening.
    void setUpReadyUser()
    {
        QDir().mkpath(home.path() + "/config/VelmoraQuib");
        QFile ini(home.path() + "/config/VelmoraQuib/VelmoraQuib.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nvoiceV=2\nonboarded=true\nmodelId=lite\nname=Ana\nspeak=false\nlisten=false\n"
                  "wander=false\n");
        ini.close();
        const QString ai = home.path() + "/data/VelmoraQuib/VelmoraQuib/ai";
        ASSERT_TRUE(QDir().mkpath(ai + "/models"));
        QFile model(ai + "/models/qwen2.5-1.5b-instruct-q4_k_m.gguf");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_TRUE(model.resize(1117320736));  // sparse: the exact size is what counts
        model.close();
        ASSERT_TRUE(QDir().mkpath(ai + "/engine-b12651/llama-b12651"));
        ASSERT_TRUE(QFile::link(qEnvironmentVariable("QUIB_STANDIN_SERVER"), ai + "/engine-b12651/llama-b12651/llama-server"));
    }

    QString program;
    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess first;
};

} // namespace

TEST_F(Program, HelpAndVersionNeedNoDisplayAndMistakesAreTold)
{
    const QProcessEnvironment bare = withoutDisplay();
    const Ran help = run({"--help"}, bare);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Uso: velmora-quib [OPCIÓN]\n")) << help.out.toStdString();
    for (const char* option : {"--wake", "--stop", "--toggle", "--settings", "--quit", "--version"})
        EXPECT_TRUE(help.out.contains(option)) << option;

    const Ran version = run({"--version"}, bare);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(QRegularExpression("^Velmora Quib \\d+\\.\\d+").match(version.out).hasMatch()) << version.out.toStdString();

    const Ran wrong = run({"--despierta"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, "velmora-quib: No entiendo «--despierta». Prueba «velmora-quib --help».\n");
    EXPECT_EQ(windowShown(), std::nullopt);
}

TEST_F(Program, WithoutAnInstanceQuitSaysSoAndWakeStartsQuib)
{
    for (const QProcessEnvironment& environment : {env, withoutDisplay()}) {
        // Nothing to quit or to hush: neither starts a Quib for it.
        for (const char* option : {"--quit", "--stop"}) {
            const Ran quit = run({option}, environment);
            EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
            EXPECT_EQ(quit.out, "Velmora Quib no está en marcha.\n");
        }
        // Pausing a Quib that does not run cannot be done, and starts none.
        const Ran pause = run({"--listen", "off"}, environment);
        EXPECT_EQ(pause.exitCode, 1);
        EXPECT_EQ(pause.out, "Velmora Quib no está en marcha.\n");
    }
    // Starting needs a display: without one the launch says so instead of aborting.
    const Ran wake = run({"--wake"}, withoutDisplay());
    EXPECT_EQ(wake.exitCode, 1);
    EXPECT_EQ(wake.err, "velmora-quib: no encuentro ninguna pantalla (DISPLAY está vacío). Abre Quib desde tu "
                        "escritorio.\n");
    EXPECT_EQ(windowShown(), std::nullopt);

    first.setProcessEnvironment(env);
    first.start(program, {"--wake"});
    ASSERT_TRUE(waitForWindow(true)) << first.readAllStandardError().toStdString();
    // The socket lives in the runtime folder, private to the user.
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/velmora-quib"));

    EXPECT_EQ(run({"--quit"}).exitCode, 0);
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(Program, ARunningQuibIsSwitchedOffAndOnAndWokenAndQuit)
{
    setUpReadyUser();
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(waitForWindow(true)) << first.readAllStandardError().toStdString();
    // Let the start-up greeting pass, so the farewell is not cut into it.
    QThread::msleep(4000);

    EXPECT_EQ(run({"--toggle"}).exitCode, 0);
    EXPECT_TRUE(waitForWindow(false)) << "switched off: the window goes";
    EXPECT_EQ(run({"--toggle"}).exitCode, 0);
    EXPECT_TRUE(waitForWindow(true)) << "switched on again";
    QThread::msleep(4000);

    EXPECT_EQ(run({"--toggle"}).exitCode, 0);
    ASSERT_TRUE(waitForWindow(false));
    EXPECT_EQ(run({"--wake"}).exitCode, 0);
    EXPECT_TRUE(waitForWindow(true)) << "waking a switched-off Quib switches it on";

    // A request needs no display of its own: a terminal without one reaches the running Quib.
    const Ran quit = run({"--quit"}, withoutDisplay());
    EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::NotRunning);
}
