// Quib on a desktop of two monitors (one screen cut in two, the primary on either side): left on
// the other monitor it starts there, reads and clicks an application on that monitor, with its
// cards whole, and goes to the primary's corner when its monitor goes away. The real app and
// host, a scripted model, another application in a process of its own.
#include "tests/e2e/desktop_session.h"
#include "tests/fixtures/ui_screens/screen_app.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace quib;
using namespace quib::test;

namespace {

using nlohmann::ordered_json;

ordered_json step(const char* type, const char* arg, bool keepGoing)
{
    const ordered_json content{{"say", ""},
                               {"actions", ordered_json::array({ordered_json{{"type", type}, {"arg", arg}}})},
                               {"continue", keepGoing}};
    return ordered_json{{"content", content.dump()}};
}

QScreen* otherMonitor()
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            return screen;
    return nullptr;
}

// Every button that shows lies wholly inside its window.
bool buttonsWhole(const DesktopSession& quib, const QStringList& labels)
{
    for (const QString& label : labels) {
        const QAbstractButton* button = quib.button(label);
        if (!button)
            return false;
        const QRect inWindow(button->mapTo(button->window(), QPoint()), button->size());
        if (!button->window()->rect().contains(inWindow))
            return false;
    }
    return true;
}

} // namespace

TEST(TwoMonitors, QuibStaysOnItsMonitorReadsAndClicksThereAndComesBackWhenItGoes)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const QRect other = otherMonitor()->geometry();
    const QString otherName = otherMonitor()->name();
    const QPoint anchor = other.topLeft() + QPoint(700, 1000); // where the user left Quib
    const QByteArray replies = QByteArray::fromStdString(
        ordered_json::array({step("look", "", true), step("click_text", "Guardar", false)}).dump());
    DesktopSession quib(replies, {{"anchorX", anchor.x()}, {"anchorY", anchor.y()}});
    ASSERT_TRUE(quib.start());
    EXPECT_EQ(quib.window().geometry().bottomRight() + QPoint(1, 1), anchor);
    quib.shoot("quib-on-its-monitor");

    ScreenApp allowed(QStringLiteral("dialogo_guardar"), other.topLeft());
    ASSERT_NE(allowed.window(), 0u);
    ASSERT_TRUE(quib.waitInFront(allowed.window()));

    ASSERT_TRUE(quib.ask("pulsa guardar"));
    ASSERT_TRUE(quib.waitForText("¿Me das permiso para ver «"));
    EXPECT_TRUE(buttonsWhole(quib, {"Sí, esta vez", "Sí, siempre", "No ahora", "Nunca"}));
    quib.shoot("card-to-read");
    ASSERT_TRUE(quib.answer("Sí, esta vez"));

    // After the reading, the click is confirmed showing where it goes.
    ASSERT_TRUE(quib.waitForText("¿Me das permiso para tocar «", 60000));
    EXPECT_TRUE(quib.texts().contains("Donde pone: «Guardar»"));
    EXPECT_TRUE(buttonsWhole(quib, {"Sí, esta vez", "No ahora"}));
    quib.shoot("card-to-click");
    ASSERT_TRUE(quib.answer("Sí, esta vez"));

    // The frame around the word, on its monitor, then the click on it.
    const QRect word = allowed.box(QStringLiteral("Guardar"));
    const QWidget* frame = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == QLatin1String("Velmora Quib: clic"))
                    frame = widget;
            return frame != nullptr;
        },
        10000));
    EXPECT_TRUE(frame->geometry().intersects(word)) << frame->geometry().x() << "," << frame->geometry().y();
    quib.shoot("frame");
    const std::optional<QPoint> at = allowed.click(10000);
    ASSERT_TRUE(at);
    EXPECT_TRUE(word.contains(*at)) << at->x() << "," << at->y();

    // The input row closes on Escape and on a click elsewhere, and keeps what was typed. Once
    // Quib is quiet: while it thinks or speaks, Escape stops it first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quib.texts().isEmpty(); }, 30000));
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "click elsewhere");
        // A tap on a sleeping Quib wakes it, one while it speaks stops it: tapped again, as a user would.
        for (int tap = 0; tap < 4 && !quib.inputField(); ++tap) {
            quib.tapQuib();
            QTest::qWaitFor([&] { return quib.inputField() != nullptr; }, 3000);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return quib.inputField() && quib.activeWindow() == quib.quibWindow(); }, 5000))
            << "field " << (quib.inputField() != nullptr) << " active " << quib.activeWindow() << " quib "
            << quib.quibWindow() << " shows " << quib.texts().join(" | ").toStdString();
        if (escape) {
            quib.type("abre la");
            ASSERT_TRUE(QTest::qWaitFor([&] { return quib.inputField()->text() == "abre la"; }, 5000));
            QTest::qWait(400); // painted
            quib.shoot("row-typed");
            quib.pressKey("escape");
        } else {
            EXPECT_EQ(quib.inputField()->text(), "abre la");
            QTest::qWait(400);
            quib.shoot("row-open-again");
            QTest::qWait(300);
            quib.clickAt(other.topLeft() + QPoint(300, 150)); // on the text of the allowed application
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return quib.inputField() == nullptr; }, 5000))
            << "active " << quib.activeWindow() << " quib " << quib.quibWindow() << " app " << allowed.window();
        QTest::qWait(400);
        quib.shoot(escape ? "row-closed-by-escape" : "row-closed-by-click");
    }

    // The monitor goes away: Quib goes to the primary's corner.
    QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), otherName});
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary.contains(quib.window().geometry()); }, 10000))
        << quib.window().geometry().x() << "," << quib.window().geometry().y();
    quib.shoot("monitor-gone");
}
