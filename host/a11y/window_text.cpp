#include "host/a11y/window_text.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace quib {

namespace {

// Roles of the accessibility bus whose names tell what they hold, not what they show.
constexpr std::array kContainerRoles{
    16u, // dialog
    20u, // filler
    23u, // frame
    24u, // glass pane
    28u, // internal frame
    30u, // layered pane
    31u, // list
    34u, // menu bar
    38u, // page tab list
    39u, // panel
    46u, // root pane
    49u, // scroll pane
    53u, // split pane
    55u, // table
    63u, // tool bar
    65u, // tree
    66u, // tree table
    68u, // viewport
    69u, // window
    82u, // document frame
    95u, // web document (its name is the page title)
};
// Pictures, whose names describe them (GTK names a dialog's icon "Question"): not what they show.
constexpr std::array kPictureRoles{26u /* icon */, 27u /* image */};
constexpr unsigned kPasswordText = 40;
// Screen area (square points) that a window showing ordinary text holds per character at least.
constexpr double kAreaPerExpectedChar = 20000.0;
// Past this a box is the toolkit's "nowhere" (closed menus report INT_MIN).
constexpr int kFarAway = 1 << 20;

// Roles whose names may carry a mnemonic mark; not list items, links or files, whose names are
// what they are ("mi_informe.txt").
bool hasMnemonic(unsigned role)
{
    constexpr std::array kRoles{7u, 8u, 35u, 37u, 43u, 44u, 45u, 62u};
    return std::find(kRoles.begin(), kRoles.end(), role) != kRoles.end();
}

bool isContainer(unsigned role)
{
    return std::find(kContainerRoles.begin(), kContainerRoles.end(), role) != kContainerRoles.end();
}

bool possible(const QRect& box)
{
    const auto sane = [](int v) { return v > -kFarAway && v < kFarAway; };
    return box.width() > 0 && box.height() > 0 && sane(box.x()) && sane(box.y()) && box.width() < kFarAway &&
           box.height() < kFarAway;
}

QString shownText(const TreeNode& node)
{
    QString text = node.text;
    text.remove(QChar(0xFFFC)); // where embedded objects sit; they come as nodes of their own
    if (!text.trimmed().isEmpty())
        return text;
    if (isContainer(node.role) ||
        std::find(kPictureRoles.begin(), kPictureRoles.end(), node.role) != kPictureRoles.end())
        return {};
    // Names may carry the padding that lines up accelerators ("Guardar      Ctrl+S"), and the
    // names of things pressed by a mnemonic its mark ("_Guardar", "&Guardar").
    return hasMnemonic(node.role) ? withoutMnemonic(node.name.simplified()) : node.name.simplified();
}

} // namespace

std::vector<ScreenTextLine> windowLines(const std::vector<TreeNode>& nodes, const QRect& window, QPoint offset)
{
    std::vector<ScreenTextLine> lines;
    std::vector<QRect> boxes; // as reported, for the repeats
    for (const TreeNode& node : nodes) {
        if (node.role == kPasswordText || !possible(node.box) || !node.box.intersects(window))
            continue;
        const QString text = shownText(node);
        if (text.trimmed().isEmpty())
            continue;
        const QStringList parts = text.split(QLatin1Char('\n'));
        const double partHeight = double(node.box.height()) / double(parts.size());
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString part = parts[i].trimmed();
            if (part.isEmpty())
                continue;
            const QRect box(node.box.x(), node.box.y() + int(i * partHeight), node.box.width(),
                            std::max(1, int(partHeight)));
            bool repeated = false;
            for (std::size_t j = 0; j < lines.size() && !repeated; ++j)
                repeated = lines[j].t == part && boxes[j].intersects(box);
            if (repeated)
                continue;
            boxes.push_back(box);
            lines.push_back({part, double(box.x() + offset.x()), double(box.y() + offset.y()), double(box.width()),
                             double(box.height())});
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ScreenTextLine& a, const ScreenTextLine& b) { return a.y < b.y; });
    return lines;
}

bool isPressable(unsigned role)
{
    constexpr std::array kPressableRoles{
        7u,  // check box
        8u,  // check menu item
        32u, // list item
        35u, // menu item
        37u, // page tab
        43u, // push button
        44u, // radio button
        45u, // radio menu item
        62u, // toggle button
        88u, // link
        91u, // tree item
    };
    return std::find(kPressableRoles.begin(), kPressableRoles.end(), role) != kPressableRoles.end();
}

bool looksUntold(const std::vector<ScreenTextLine>& lines, QSize size)
{
    qsizetype chars = 0;
    for (const ScreenTextLine& line : lines)
        for (const QChar c : line.t)
            chars += c.isSpace() ? 0 : 1;
    const double expected =
        double(std::max(0, size.width())) * double(std::max(0, size.height())) / kAreaPerExpectedChar;
    return chars == 0 || double(chars) < expected;
}

QString withoutMnemonic(const QString& name)
{
    QString clean;
    clean.reserve(name.size());
    bool marked = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool mark = c == QLatin1Char('_') || c == QLatin1Char('&');
        if (mark && i + 1 < name.size() && name[i + 1] == c) { // "&&" and "__" stand for the sign itself
            clean += c;
            ++i;
        } else if (mark && !marked && i + 1 < name.size() && name[i + 1].isLetterOrNumber()) {
            marked = true; // one mark a name
        } else {
            clean += c;
        }
    }
    return clean;
}

} // namespace quib
