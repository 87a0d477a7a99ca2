#pragma once

#include "host/a11y/atspi_bus.h"
#include "host/a11y/window_facts.h"
#include "host/x11/ocr_result.h"

#include <QHash>
#include <QObject>
#include <QSize>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quib {

// A window's text as its accessibility tree tells it.
// A thing a person can press (a button, a menu item, a link…), where it is on the screen.
struct Pressable {
    AccessibleRef ref;
    QRect box;
    bool focusOnly = false; // the label of a field: pressing it gives the field the keyboard
};

struct TreeText {
    std::vector<ScreenTextLine> lines; // top first
    std::vector<Pressable> pressables; // boxes as the lines' (relative to the window when unplaced)
    AccessibleRef window;
    bool sure = false; // the window is surely the one wanted (see FoundWindow::sure)
    // Boxes in screen coordinates; when false they are relative to the window, whose place on
    // the screen is not known (Wayland).
    bool placed = true;
    QSize windowSize;
    int nodes = 0;       // nodes read
    bool cached = false; // the same as the last reading, with no change told since
};

// Why a window's text could not be read from its tree.
enum class TreeMiss {
    NoBus,         // no accessibility bus to ask
    NoApplication, // the window's application is not on the bus (it never registers: xterm)
    NoWindow,      // none of its windows is the one wanted
    NotInTime,     // the application did not answer in time, or counts as unresponsive
    TooLittle,     // the window shows far less text than its size suggests
};

using TreeOutcome = std::variant<TreeText, TreeMiss>;

// The window of the tree that is the one wanted.
struct FoundWindow {
    AccessibleRef ref;
    QRect box;
    int score = 0;       // how well it matched
    bool active = false; // the toolkit knows it has the keyboard
    // Whether it is surely the window wanted: its process was known, or it is the active window
    // with the title the compositor tells.
    bool sure = false;
};

// Reads the text a window shows from its application's accessibility tree: the application
// by the window's process (X11), else every application asked side by side for a window that
// has the title or is active; then its showing nodes (Collection.GetMatches where the
// application offers it, a bounded walk otherwise) and their texts and boxes. Main thread only.
class TreeReader : public QObject {
public:
    struct Limits {
        std::chrono::milliseconds whole{1500}; // a reading, whatever the applications do
        std::chrono::milliseconds walk{400};   // walking a tree that offers no search
        int maxNodes = 3000;
    };

    explicit TreeReader(AtspiBus& bus);
    TreeReader(AtspiBus& bus, Limits limits);

    // `done` runs once, on the main thread and never inside this call, at the latest when
    // `Limits::whole` has run out (then with NotInTime). Destroying the reader drops it.
    void read(WindowFacts window, std::function<void(TreeOutcome)> done);

    // Drops what was kept of earlier readings: the next ones read the trees afresh.
    void forget() { cache_.clear(); }

    using WindowOutcome = std::variant<FoundWindow, TreeMiss>;
    QCoro::Task<WindowOutcome> findWindow(WindowFacts window);
    // The editable thing that has the keyboard in that window (its only one where none is marked
    // as having it); none when `mustBeSure` and the window is not surely the one wanted.
    QCoro::Task<std::optional<AccessibleRef>> focusedEditable(WindowFacts window, bool mustBeSure);

private:
    QCoro::Task<TreeOutcome> readWindow(WindowFacts window);
    // The showing nodes in all of `states` (bits of the first state word), in tree order: one
    // Collection search where the application offers it, a bounded walk otherwise.
    QCoro::Task<std::vector<AccessibleRef>> matching(AccessibleRef frame, int states);
    QCoro::Task<std::vector<AccessibleRef>> walk(AccessibleRef frame, int states);

    AtspiBus& bus_;
    Limits limits_;

    // The last reading of each application's window, while it tells of no change.
    static constexpr std::chrono::milliseconds kCacheFor{30000};
    struct Cached {
        quint64 changes = 0;
        qint64 readAtMs = 0;
        QRect windowBox;
        std::optional<QRect> windowRect;
        TreeText text;
    };
    QHash<QString, Cached> cache_;
};

} // namespace quib
