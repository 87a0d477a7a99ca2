// The Wayland services on a real desktop with the real portal stack: one program per desktop,
// each under its launcher (TEST_DESKTOP "sway": with_sway.sh; "kwin": with_kwin.sh). Another
// application's window, a Wayland client, shows known text; ours shows text of its own.
#include "host/wayland/portal_input_synth.h"
#include "host/wayland/portal_screen_source.h"
#include "host/wayland/wlr_toplevels.h"
#include "host/x11/screen_reader.h"
#include "tests/support/input_wait.h"

#include <QDBusConnection>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quib;

namespace {

const QString kDesktop = QStringLiteral(TEST_DESKTOP);

// Tests on a desktop that is not installed here skip, saying which (the launcher tells).
class WaylandDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* missing = std::getenv("QUIB_DESKTOP_MISSING"))
            GTEST_SKIP() << missing;
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    }
};

// Another application's window, a Wayland client showing `text`; ready once it said so.
void startOther(QProcess& other, const QString& text)
{
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(OTHER_APP), {QStringLiteral("0"), QStringLiteral("0"), text, QStringLiteral("Enviar")});
    if (!QTest::qWaitFor([&] { return other.readAllStandardOutput().contains("ready"); }, 20000))
        throw std::runtime_error("the other application did not start");
}

bool containsLine(const ScreenText& text, const QString& wanted)
{
    return std::any_of(text.lines.begin(), text.lines.end(),
                       [&](const ScreenTextLine& line) { return line.t.contains(wanted); });
}

OcrOutcome readText(ScreenReader& reader)
{
    std::optional<OcrOutcome> outcome;
    reader.readText([&](OcrOutcome o) { outcome = std::move(o); });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 60000))
        throw std::runtime_error("the screen was not read within a minute");
    return *outcome;
}

std::unique_ptr<PortalScreenSource> portalScreen()
{
    return std::make_unique<PortalScreenSource>(QDBusConnection::sessionBus(), std::make_unique<VisibleTopLevelWidgets>(),
                                                std::chrono::milliseconds(500));
}

} // namespace

TEST_F(WaylandDesktop, ReadsAnotherApplicationsTextAndNotOurWindow)
{
    QProcess other;
    startOther(other, QStringLiteral("Factura pendiente de enviar"));

    QLabel ours(QStringLiteral("Ventana propia"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    ours.setFont(font);
    ours.resize(400, 200);
    ours.show();
    QTest::qWait(700);  // both mapped and drawn by the compositor

    auto owned = portalScreen();
    PortalScreenSource* source = owned.get();
    ScreenReader reader(std::move(owned));
    ASSERT_TRUE(reader.canCapture());

    const OcrOutcome outcome = readText(reader);
    ASSERT_TRUE(std::holds_alternative<ScreenText>(outcome)) << qPrintable(std::get<CaptureError>(outcome).message);
    const ScreenText& text = std::get<ScreenText>(outcome);
    QStringList seen;
    for (const ScreenTextLine& line : text.lines)
        seen << line.t;
    EXPECT_TRUE(containsLine(text, QStringLiteral("Factura pendiente"))) << qPrintable(seen.join(QLatin1Char('|')));
    EXPECT_FALSE(containsLine(text, QStringLiteral("Ventana propia"))) << qPrintable(seen.join(QLatin1Char('|')));
    EXPECT_DOUBLE_EQ(text.width, QGuiApplication::primaryScreen()->virtualGeometry().width());
    EXPECT_TRUE(source->granted());
    EXPECT_TRUE(ours.isVisible());  // back after the shot
    other.kill();
    other.waitForFinished();
}

// Input through the RemoteDesktop portal: a button another application shows, found by reading the
// screen, is clicked.
TEST_F(WaylandDesktop, ClicksAButtonOfAnotherApplicationFoundOnScreen)
{
    QString savedToken;
    PortalInputSynth input(QDBusConnection::sessionBus(),
                           {[&] { return savedToken; }, [&](const QString& token) { savedToken = token; }});
    std::optional<std::pair<bool, QString>> access;
    input.requestAccess([&](bool granted, const QString& why) { access.emplace(granted, why); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return access.has_value(); }, 30000));
    if (kDesktop == QLatin1String("sway")) {
        // The wlr portal has no remote desktop: no input, and a reason to show.
        EXPECT_FALSE(access->first);
        EXPECT_FALSE(access->second.isEmpty());
        EXPECT_FALSE(input.trusted());
        EXPECT_FALSE(test::clickAt(input, 10, 10, ClickKind::Single));
        return;
    }
    ASSERT_TRUE(access->first) << qPrintable(access->second);

    QProcess other;
    startOther(other, QStringLiteral("Factura pendiente"));
    QTest::qWait(700);  // mapped and drawn by the compositor
    ScreenReader reader(portalScreen());
    const OcrOutcome outcome = readText(reader);
    ASSERT_TRUE(std::holds_alternative<ScreenText>(outcome)) << qPrintable(std::get<CaptureError>(outcome).message);
    const auto& lines = std::get<ScreenText>(outcome).lines;
    const auto button = std::find_if(lines.begin(), lines.end(),
                                     [](const ScreenTextLine& line) { return line.t.trimmed() == QLatin1String("Enviar"); });
    ASSERT_NE(button, lines.end());

    ASSERT_TRUE(test::clickAt(input, button->x + button->w / 2, button->y + button->h / 2, ClickKind::Single));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.readAllStandardOutput().contains("clicked"); }, 5000));
    other.kill();
    other.waitForFinished();
}

TEST_F(WaylandDesktop, KnowsTheOtherApplicationInFrontAndBringsItBack)
{
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("applications"));
    QFile entry(data.filePath(QStringLiteral("applications/x11_test_app.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Facturas\nExec=true\n");
    entry.close();
    const QString ownId = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    auto toplevels = WlrToplevels::connect({ownId}, DesktopEntries({data.path()}));
    if (kDesktop == QLatin1String("kwin")) {
        // KWin tells about windows only in a protocol of its own: nothing to follow, and saying so.
        EXPECT_FALSE(toplevels);
        return;
    }
    ASSERT_TRUE(toplevels);
    EXPECT_FALSE(toplevels->lastExternalWindow());

    QProcess other;
    startOther(other, QStringLiteral("Otra ventana"));
    // sway gives a new window the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toplevels->lastExternalWindow().has_value(); }, 5000));
    const ExternalWindow front = *toplevels->lastExternalWindow();
    EXPECT_EQ(front.app, std::optional<QString>(QStringLiteral("Facturas")));

    // Ours comes to the front: it never counts; the other one is still the last.
    QLabel ours(QStringLiteral("Quib"));
    ours.show();
    ours.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ours.isActiveWindow(); }, 5000));
    QTest::qWait(200);
    ASSERT_TRUE(toplevels->lastExternalWindow());
    EXPECT_EQ(toplevels->lastExternalWindow()->window, front.window);

    std::optional<bool> back;
    toplevels->activate(front.window, std::chrono::milliseconds(3000), [&](bool b) { back = b; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return back.has_value(); }, 5000));
    EXPECT_TRUE(*back);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ours.isActiveWindow(); }, 3000));

    // Gone: it cannot be brought back.
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toplevels->lastExternalWindow(); }, 5000));
    std::optional<bool> gone;
    toplevels->activate(front.window, std::chrono::milliseconds(500), [&](bool b) { gone = b; });
    EXPECT_EQ(gone, std::optional<bool>(false));
}
