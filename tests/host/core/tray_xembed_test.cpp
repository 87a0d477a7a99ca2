// The tray menu in an XEmbed tray (trayer) on the test's X server, with no StatusNotifier host on
// the test's private session bus (it runs under dbus-run-session): a screen capture, which
// hides our windows for the shot, leaves the icon whole in its tray.
#include "tests/host/core/tray_fixtures.h"

using namespace quib;
using namespace quib::test;

TEST_F(Tray, AnXEmbedTrayKeepsTheIconWholeThroughAScreenCapture)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.kde.StatusNotifierWatcher"));
    Trayer trayer;
    ASSERT_TRUE(trayer.started());
    const auto tray = make();
    ASSERT_TRUE(QTest::qWaitFor([] { return wholeInTray(embeddedIcon()); }, 5000));
    QWidget* icon = embeddedIcon();
    const QSize size = icon->size();

    // The icon is the tray's to show: a capture leaves it alone.
    VisibleTopLevelWidgets ours;
    const std::vector<unsigned long> hidden = ours.hide();
    ours.restore();
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), icon->windowHandle()->winId()), 0);

    capture();
    // The tray answers a hidden icon on its own time: give it that time to go wrong.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !wholeInTray(embeddedIcon()); }, 1000));
    ASSERT_EQ(embeddedIcon(), icon);
    EXPECT_EQ(icon->size(), size);
}
