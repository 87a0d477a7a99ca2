#pragma once

#include "host/x11/ocr_result.h"

#include <QRect>
#include <QString>

#include <vector>

namespace quib {

// What one node of a window's accessibility tree shows.
struct TreeNode {
    unsigned role = 0; // the accessibility role's number
    QString name;
    QString text; // the content of its Text interface, where it has one
    QRect box;    // as the toolkit reported it
};

// The lines a window shows, from its showing nodes in tree order: each node's own text where it
// has one, else its name (never a password field's, nor the names of containers), split at line
// breaks. A line whose text and place repeat an earlier line (a button and its label) is dropped,
// and so is one whose box is empty, impossible or outside `window` (both as reported). Boxes are
// moved by `offset`; lines come top first, the tree's order kept at equal heights.
std::vector<ScreenTextLine> windowLines(const std::vector<TreeNode>& nodes, const QRect& window, QPoint offset);

// A pressable thing's name without its mnemonic mark: "_Guardar" and "&Guardar" are "Guardar",
// "Tom && Jerry" is "Tom & Jerry".
QString withoutMnemonic(const QString& name);

// Whether a node of `role` is a thing a person presses: buttons, menu items, links, check boxes,
// radio buttons, tabs, list and tree items.
bool isPressable(unsigned role);

// Whether a window of `size` shows far less text than its size suggests: then the tree is not
// telling what is on it (a canvas, a terminal that draws its own text) and the picture is read.
bool looksUntold(const std::vector<ScreenTextLine>& lines, QSize size);

} // namespace quib
