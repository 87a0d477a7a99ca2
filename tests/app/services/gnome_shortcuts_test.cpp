// Quib's keys in GNOME's keyboard settings, through the real gsettings tool on a private
// key-file store (no desktop needed).
#include "app/services/gnome_shortcuts.h"
#include "tests/support/run_task.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

// Runs GnomeShortcuts through creating, clashing and removing its keys, then reads the outcome
// back with the gsettings tool. A custom shortcut lives in two places: its path in the
// custom-keybindings list, and a record with name, command and binding stored under that path, so
// the tests look at both. The environment set in SetUp is inherited by every tool run and must be
// in place before the first one.
const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kCustomBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

class GnomeShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
            GTEST_SKIP() << "gsettings is not installed";
        // The key-file backend keeps its store under XDG_CONFIG_HOME, here a temporary directory,
        // so the settings of whoever runs the test are neither read nor changed.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Null stands for a failed run, which is what a schema that is not installed gives; an
        // empty list would still print text.
        if (gsettings({"get", kMediaKeys, "custom-keybindings"}).isNull())
            GTEST_SKIP() << "GNOME's media-keys settings are not installed";
    }
    void TearDown() override
    {
        qunsetenv("GSETTINGS_BACKEND");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // The tool's output, or a null string when it failed.
    static QString gsettings(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("gsettings"), arguments);
        p.waitForFinished(10000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        // The output is GVariant text, so strings keep their quotes: a name reads back as 'Mi
        // terminal', quotes included.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The record's schema has no fixed path, so the path follows a colon: for "custom0" it ends in
    // custom-keybindings/custom0/, and the closing slash is required.
    static QString custom(const QString& id, const QString& key)
    {
        return gsettings({"get", kMediaKeys + ".custom-keybinding:" + kCustomBase + id + "/", key});
    }
    // A shortcut of the user's own, made as GNOME's keyboard settings make them.
    static void addOwn(const QString& id, const QString& name, const QString& binding)
    {
        const QString path = kCustomBase + id + "/";
        gsettings({"set", kMediaKeys + ".custom-keybinding:" + path, "name", name});
        gsettings({"set", kMediaKeys + ".custom-keybinding:" + path, "command", "gnome-terminal"});
        gsettings({"set", kMediaKeys + ".custom-keybinding:" + path, "binding", binding});
        // Replaces the whole list with this one path, so a second call would drop the first
        // shortcut from it.
        gsettings({"set", kMediaKeys, "custom-keybindings", "['" + path + "']"});
    }

    QTemporaryDir config;
    GnomeShortcuts gnome{QStringLiteral("/usr/bin/velmora-quib")};
};

} // namespace

// Order of modifiers and letter case make no difference, Mod4 equals Super and Primary equals
// Control. A missing modifier does count, and "disabled" is no combination at all.
TEST(GnomeShortcutsBinding, OneCombinationWrittenAnyWay)
{
    EXPECT_EQ(GnomeShortcuts::normalizedBinding("<Super><Shift>o"),
              GnomeShortcuts::normalizedBinding("<Shift><Mod4>O"));
    EXPECT_EQ(GnomeShortcuts::normalizedBinding("<Primary>t"), GnomeShortcuts::normalizedBinding("<Control>T"));
    EXPECT_NE(GnomeShortcuts::normalizedBinding("<Super><Shift>o"), GnomeShortcuts::normalizedBinding("<Super>o"));
    EXPECT_EQ(GnomeShortcuts::normalizedBinding("disabled"), QString());
    // The space in the path calls for shell quotes. A plain path goes without them, as the command
    // read back in the next test shows.
    EXPECT_EQ(GnomeShortcuts{"/opt/Mi Quib/velmora-quib"}.commandFor(GnomeShortcuts::keys().front()),
              "'/opt/Mi Quib/velmora-quib' --wake");
}

TEST_F(GnomeShortcutsTest, CreatesBothKeysAndRemovesOnlyItsOwn)
{
    ASSERT_TRUE(runTask(gnome.available()));
    // Changes the answer of an object that already exists, so the desktop is looked up on each
    // call and not once at construction.
    qputenv("XDG_CURRENT_DESKTOP", "sway");
    EXPECT_FALSE(runTask(gnome.available())); // installed, but nothing there reads them
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    const auto created = runTask(gnome.create());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->created, (QStringList{"velmora-quib-wake", "velmora-quib-toggle"}));
    EXPECT_TRUE(created->clashes.isEmpty());
    EXPECT_EQ(custom("velmora-quib-wake", "command"), "'/usr/bin/velmora-quib --wake'");
    EXPECT_EQ(custom("velmora-quib-toggle", "binding"), "'<Super><Alt>o'");
    EXPECT_EQ(custom("velmora-quib-wake", "name"), "'Despertar a Quib'");

    // Creating again changes nothing.
    runTask(gnome.create());
    // Still two entries in the same order, with no duplicates.
    EXPECT_EQ(gsettings({"get", kMediaKeys, "custom-keybindings"}),
              "['" + kCustomBase + "velmora-quib-wake/', '" + kCustomBase + "velmora-quib-toggle/']");

    ASSERT_TRUE(runTask(gnome.remove()));
    // GVariant's way of writing an empty array of strings.
    EXPECT_EQ(gsettings({"get", kMediaKeys, "custom-keybindings"}), "@as []");
    // The record itself is reset as well, not merely taken off the list.
    EXPECT_EQ(custom("velmora-quib-wake", "command"), "''");
    EXPECT_TRUE(runTask(gnome.state())->created.isEmpty());
}

TEST_F(GnomeShortcutsTest, AKeyTheUserBoundElsewhereIsNeverTaken)
{
    // The wake key's combination with its modifiers swapped and a capital letter, so a plain
    // comparison of the strings would miss the clash.
    addOwn("custom0", "Mi terminal", "<Shift><Super>O");
    gsettings({"set", "org.gnome.desktop.wm.keybindings", "minimize", "['<Alt><Super>o']"});

    const auto state = runTask(gnome.create());
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->created.isEmpty());
    ASSERT_EQ(state->clashes.size(), 2);
    // Each clash pairs Quib's own id with the holder: the given name for a custom shortcut, the
    // settings key for a window manager one.
    EXPECT_EQ(state->clashes[0], std::pair(QString("velmora-quib-wake"), QString("Mi terminal")));
    EXPECT_EQ(state->clashes[1], std::pair(QString("velmora-quib-toggle"), QString("minimize")));
    EXPECT_EQ(gsettings({"get", kMediaKeys, "custom-keybindings"}), "['" + kCustomBase + "custom0/']");

    // Freed, the toggle key can be had; the user's own shortcut stays through a removal.
    gsettings({"reset", "org.gnome.desktop.wm.keybindings", "minimize"});
    // The wake key is still held by custom0, so only the toggle is created.
    EXPECT_EQ(runTask(gnome.create())->created, QStringList{"velmora-quib-toggle"});
    ASSERT_TRUE(runTask(gnome.remove()));
    EXPECT_EQ(gsettings({"get", kMediaKeys, "custom-keybindings"}), "['" + kCustomBase + "custom0/']");
    EXPECT_EQ(custom("custom0", "name"), "'Mi terminal'");
}
