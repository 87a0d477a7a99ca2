/*
 * Writes small .desktop files into two temporary folders and checks the name that DesktopEntries
 * gives for a window's class and instance. The folders are passed in order of precedence, home
 * before system. All files but one are written before a table of lookups runs against a single
 * object. The last lookup asks that same object again after one more file appears, so an answer
 * kept from the earlier lookups would fail.
 */
#include "host/x11/desktop_entries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quib;

namespace {

void writeEntry(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed open leaves only this helper, as ASSERT returns from the function it stands in. The
    // file is closed and flushed when it goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(DesktopEntries, NamesWindowClassesByEntry)
{
    QTemporaryDir home, system;
    writeEntry(home.filePath(QStringLiteral("applications/editor.desktop")),
               "[Desktop Entry]\nName=Editor\nStartupWMClass=TextEd\n");
    // Hidden by the entry with the same id in the folder that comes first.
    writeEntry(system.filePath(QStringLiteral("applications/editor.desktop")),
               "[Desktop Entry]\nName=Old Editor\nStartupWMClass=OldEd\n");
    // The file holds the escape for a space, so the name reads Konsole Terminal. The Name of the
    // action group must not replace it.
    writeEntry(system.filePath(QStringLiteral("applications/kde/konsole.desktop")),
               "# comment\n[Desktop Entry]\nName=Konsole\\sTerminal\n\n[Desktop Action new]\nName=Nueva\n");
    writeEntry(system.filePath(QStringLiteral("applications/org.example.Files.desktop")),
               "[Desktop Entry]\nName=Files\nStartupWMClass=nautilus\n");
    // Its id equals the StartupWMClass of the entry above, so Nautilus has two candidates.
    writeEntry(system.filePath(QStringLiteral("applications/nautilus.desktop")),
               "[Desktop Entry]\nName=Nautilus by id\n");
    writeEntry(system.filePath(QStringLiteral("applications/removed.desktop")),
               "[Desktop Entry]\nName=Removed\nHidden=true\nStartupWMClass=Removed\n");
    writeEntry(system.filePath(QStringLiteral("applications/noname.desktop")),
               "[Desktop Entry]\nStartupWMClass=NoName\n");

    DesktopEntries entries({home.path(), system.path()});
    struct Case {
        QString windowClass, instance;
        std::optional<QString> name;
    };
    // Case is ignored: TEXTED finds the class TextEd.
    const std::vector<Case> cases{
        {QStringLiteral("TEXTED"), QStringLiteral("x"), QStringLiteral("Editor")},
        {QStringLiteral("Whatever"), QStringLiteral("editor"), QStringLiteral("Editor")},   // file id
        {QStringLiteral("OldEd"), QString(), std::nullopt},
        {QStringLiteral("kde-konsole"), QString(), QStringLiteral("Konsole Terminal")},     // subfolder id
        {QStringLiteral("Nautilus"), QStringLiteral("nautilus"), QStringLiteral("Files")},  // class wins over id
        {QStringLiteral("Removed"), QString(), std::nullopt},
        {QStringLiteral("NoName"), QString(), std::nullopt},
        {QString(), QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries.nameForWindowClass(c.windowClass, c.instance), c.name) << qPrintable(c.windowClass);

    // An application installed later is found without restarting.
    writeEntry(home.filePath(QStringLiteral("applications/newapp.desktop")), "[Desktop Entry]\nName=Nueva App\n");
    EXPECT_EQ(entries.nameForWindowClass(QStringLiteral("NewApp"), QString()), QStringLiteral("Nueva App"));
}
