// The tray menu through a StatusNotifier host: a panel's watcher of our own, in its own process,
// on the test's private session bus (it runs under dbus-run-session). Qt chooses the way once per
// process, so this lives apart from the XEmbed test.
#include "tests/host/core/tray_fixtures.h"

using namespace quib;
using namespace quib::test;

TEST_F(Tray, AStatusNotifierHostGetsTheIconAndTheMenuWhoseClicksComeBack)
{
    Panel panel;
    ASSERT_EQ(panel.take("ready"), "ready");
    const auto tray = make();
    EXPECT_FALSE(panel.take("item ").isEmpty());
    EXPECT_EQ(panel.take("menu "), kMenuLine);
    EXPECT_EQ(embeddedIcon(), nullptr);

    panel.send("click Ajustes…");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picks.empty(); }, 5000));
    EXPECT_EQ(picks, std::vector<QString>{"settings"});

    capture();
    panel.send("menu");
    EXPECT_EQ(panel.take("menu "), kMenuLine);
}
