// A window's showing nodes as lines of screen text.
#include "host/a11y/window_text.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <climits>

using namespace quib;

namespace {

// The role decides what counts as text: a push button or menu item is read by its name, while the
// names of a frame, panel or image give no line.
constexpr unsigned kImage = 27, kLabel = 29, kPushButton = 43, kPasswordText = 40, kFrame = 23, kPanel = 39, kText = 61,
                   kMenuItem = 35;
const QRect kWindow(100, 50, 400, 200);

// Keeps the order of the lines, so comparing with a list also checks top to bottom.
QStringList textsOf(const std::vector<ScreenTextLine>& lines)
{
    QStringList texts;
    for (const ScreenTextLine& line : lines)
        texts << line.t;
    return texts;
}

} // namespace

TEST(WindowLines, TakeWhatEachNodeShowsAndNothingElse)
{
    const std::vector<TreeNode> nodes{
        {kFrame, "Guardar cambios", "", kWindow},
        {kPanel, "Opciones", "", {110, 60, 380, 100}},
        {kImage, "Question", "", {110, 70, 48, 48}},
        {kLabel, "Etiqueta", "¿Guardar el documento?", {120, 70, 200, 20}},
        {kPushButton, "Guardar", "", {380, 200, 80, 30}},
        {kLabel, "Guardar", "Guardar", {390, 205, 60, 20}}, // the button's own label
        {kLabel, "", "Guardar", {120, 100, 60, 20}},        // the same words elsewhere
        {kPasswordText, "Contraseña", "secreto", {120, 130, 200, 20}},
        {kLabel, "", "cerrado", {INT_MIN, INT_MIN, 50, 20}}, // an item of a closed menu
        {kLabel, "", "fuera", {900, 600, 50, 20}},           // scrolled out of the window
        {kLabel, "", "vacío", {120, 160, 0, 0}},
        {kText, "", "  \n  ", {120, 170, 100, 20}},
        {kMenuItem, "Guardar      Ctrl+S", "", {120, 180, 100, 15}}, // accelerator padding
    };
    const auto lines = windowLines(nodes, kWindow, QPoint());
    // A node's text wins over its name, so "Etiqueta" does not appear. The label at (390, 205)
    // lies inside the button's box and repeats its words, so it is dropped.
    EXPECT_EQ(textsOf(lines), (QStringList{"¿Guardar el documento?", "Guardar", "Guardar Ctrl+S", "Guardar"}));
    EXPECT_EQ(lines[1].y, 100); // top first
    EXPECT_EQ(lines[3].y, 200);
}

TEST(WindowLines, SplitAtLineBreaksAndMoveByTheWindowsPlace)
{
    // Four lines share the 80 high box, 20 each. The blank third gives no line but keeps its slot,
    // so "cuatro" lands at 40 + 3 * 20 = 100. The trailing object replacement character is
    // dropped.
    const std::vector<TreeNode> nodes{{kText, "", "uno\ndos\n\ncuatro\uFFFC", {0, 0, 100, 80}}};
    const auto lines = windowLines(nodes, QRect(0, 0, 400, 200), QPoint(30, 40));
    ASSERT_EQ(textsOf(lines), (QStringList{"uno", "dos", "cuatro"}));
    EXPECT_EQ(lines[0].x, 30);
    EXPECT_EQ(lines[0].y, 40);
    EXPECT_EQ(lines[1].y, 60);
    EXPECT_EQ(lines[2].y, 100);
    EXPECT_EQ(lines[2].h, 20);
}

TEST(WindowLines, FarLessTextThanTheWindowSuggestsIsUntold)
{
    const std::vector<ScreenTextLine> title{{"Terminal", 0, 0, 80, 20}};
    const std::vector<ScreenTextLine> dialog{{"¿Guardar los cambios?", 0, 0, 80, 20}, {"Guardar", 0, 0, 80, 20}};
    // No lines at all count as untold even in a small window; otherwise the text is weighed
    // against the size.
    EXPECT_TRUE(looksUntold({}, QSize(300, 100)));
    EXPECT_TRUE(looksUntold(title, QSize(1400, 880)));
    EXPECT_FALSE(looksUntold(dialog, QSize(420, 160)));
    EXPECT_FALSE(looksUntold(dialog, QSize(800, 500)));
}

TEST(WindowLines, PressableNamesLoseTheirMnemonicMarkAndOthersKeepTheirs)
{
    constexpr unsigned kListItem = 32;
    // A single mark goes from a button or menu item, "&&" becomes "&", and an "&" before a space
    // stays. The list item keeps its underscore, which belongs to the name.
    const std::vector<TreeNode> nodes{
        {kPushButton, "_Guardar", "", {120, 70, 80, 20}},
        {kMenuItem, "&Abrir…      Ctrl+O", "", {120, 100, 200, 20}},
        {kPushButton, "Tom && Jerry", "", {120, 130, 120, 20}},
        {kPushButton, "Pan & vino", "", {120, 160, 120, 20}},
        {kListItem, "mi_informe.txt", "", {120, 190, 120, 20}},
    };
    EXPECT_EQ(textsOf(windowLines(nodes, kWindow.adjusted(0, 0, 0, 200), {})),
              QStringList({"Guardar", "Abrir… Ctrl+O", "Tom & Jerry", "Pan & vino", "mi_informe.txt"}));
}
