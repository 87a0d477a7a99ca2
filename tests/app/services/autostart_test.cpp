/*
 * Checks that switching autostart on writes a desktop entry that launches the given program and
 * that switching it off removes the file. The state is read back from the entry on disk, so the
 * tests work on temporary folders and either let Autostart write the file or place one there
 * themselves.
 */
#include "app/services/autostart.h"
#include "desktop/desktop_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quib::Autostart;

TEST(Autostart, WritesAnEntryThatStartsTheProgramAndRemovesIt)
{
    QTemporaryDir config;
    const Autostart autostart(config.filePath("autostart"));  // a folder not made yet
    EXPECT_FALSE(autostart.enabled());

    ASSERT_TRUE(autostart.setEnabled(true, "/usr/bin/velmora-quib"));
    EXPECT_TRUE(autostart.enabled());
    EXPECT_EQ(autostart.entryPath(), config.filePath("autostart/velmora-quib.desktop"));
    const auto entry = quib::desktop::readMainGroup(autostart.entryPath());
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Exec"), "/usr/bin/velmora-quib");
    EXPECT_EQ(entry.value("Name"), "Velmora Quib");

    ASSERT_TRUE(autostart.setEnabled(false, "/usr/bin/velmora-quib"));
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_FALSE(autostart.enabled());
    // Switching off what is already off counts as success.
    EXPECT_TRUE(autostart.setEnabled(false, "/usr/bin/velmora-quib"));  // nothing left to remove
}

TEST(Autostart, AnEntryHiddenByTheDesktopCountsAsOff)
{
    QTemporaryDir config;
    const Autostart autostart(config.path());
    // Written by hand in the place where Autostart looks: the file exists and has an Exec line,
    // yet Hidden=true has to win.
    QFile file(autostart.entryPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=velmora-quib\nHidden=true\n");
    file.close();
    EXPECT_FALSE(autostart.enabled());
}

TEST(Autostart, AFolderThatCannotBeWrittenSaysSo)
{
    QTemporaryDir config;
    // A plain file takes the folder's name, so the folder cannot be created, whatever rights the
    // test runs with.
    QFile blocker(config.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Autostart autostart(config.filePath("autostart"));
    EXPECT_FALSE(autostart.setEnabled(true, "/usr/bin/velmora-quib"));
    EXPECT_FALSE(autostart.enabled());
}

TEST(Autostart, ProgramPathsBecomeExecValuesThatReadBackWhole)
{
    // Quoting works in two layers. Inside the quotes a `"` becomes `\"`, and the entry's own
    // escaping doubles that backslash to `\\"`; a single backslash thus ends up as four. A percent
    // sign is doubled because it starts a field code in Exec.
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {"/usr/bin/velmora-quib", "/usr/bin/velmora-quib"},
        {"/home/ana/mis programas/velmora-quib", "\"/home/ana/mis programas/velmora-quib\""},
        {"/opt/100%/quib", "/opt/100%%/quib"},
        {"/opt/a\"b$c`d\\e", "\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""},
        {"/opt/dos\nlíneas", "\"/opt/dos\\nlíneas\""},
    };
    QTemporaryDir config;
    const Autostart autostart(config.path());
    for (const auto& c : cases) {
        EXPECT_EQ(Autostart::execValue(c.program), c.exec) << c.program.toStdString();
        ASSERT_TRUE(autostart.setEnabled(true, c.program));
        QFile file(autostart.entryPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The count is the same for each program, so the line break in the last path must have
        // been written as an escape and not as a new line.
        EXPECT_EQ(QString::fromUtf8(file.readAll()).count('\n'), 8) << "the entry keeps one line per key";
    }
}
