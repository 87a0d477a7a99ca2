#pragma once

#include "host/a11y/action_press.h"
#include "host/a11y/tree_reader.h"
#include "host/a11y/tree_typing.h"
#include "host/a11y/window_facts.h"
#include "host/x11/ocr_result.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quib {

// Which way a screen's text was read.
enum class TextWay {
    Tree,       // what the application's accessibility tree says its window shows
    Recognizer, // a screenshot read by the text recogniser
};

// Where a reading's boxes must be.
enum class Placement {
    Any,      // boxes relative to the window will do (reading to tell what is there)
    OnScreen, // boxes must be on the screen (reading to point at something)
    // Boxes on the screen where the window's place is known; else relative to the window, for a
    // press by name that goes by the thing's own action and needs no place.
    Pressing,
};

struct ScreenTextRead {
    ScreenText text;
    TextWay way = TextWay::Recognizer;
    // False when the boxes are relative to the window, whose place is not known.
    bool placed = true;
};

using ScreenTextOutcome = std::variant<ScreenTextRead, CaptureError>;

// Reads the text of the window in front from its accessibility tree first, and hands over to the
// recogniser (the whole screen, as before) where there is no tree (an application that never
// registers, no window in front), where the tree tells far less than the window's size suggests,
// where the application does not answer in time, or where the caller needs screen places the
// tree cannot give. Main thread only.
class ScreenTextReader : public QObject {
public:
    using Recognize = std::function<void(std::function<void(OcrOutcome)>)>;

    // `frontWindow` tells about the window the user had in front (nullopt when none);
    // `recognize` is the recogniser's reading of the screen; `screenSize` the screen's size in
    // points.
    ScreenTextReader(std::unique_ptr<AtspiBus> bus, std::function<std::optional<WindowFacts>()> frontWindow,
                     Recognize recognize, std::function<QSizeF()> screenSize,
                     TreeReader::Limits limits = TreeReader::Limits{});
    ~ScreenTextReader() override;

    // `done` runs once on the main thread, with the recogniser's errors where it was used.
    // `onTreeMiss`, when set, hears why the tree was not used.
    void read(Placement placement, std::function<void(ScreenTextOutcome)> done);
    // Drops what was kept of earlier readings of the trees (timing a reading from scratch).
    void forgetReadings() { tree_->forget(); }
    void setOnTreeMiss(std::function<void(TreeMiss)> onTreeMiss) { onTreeMiss_ = std::move(onTreeMiss); }

    // How a press at a point went.
    struct Press {
        enum class Way {
            None,    // no thing there, or the application did not take it: the pointer clicks there
            Action,  // pressed by its own action, with an effect seen (or the label's field focused)
            Pointer, // the application said yes and nothing came of it: the pointer clicks `centre`
        } way = Way::None;
        QPointF centre;
    };
    // Presses the thing at `at` by its own action, when the last reading of the window in front,
    // made by its tree a short while ago with the same window in front (by its process; where the
    // session tells none, by the compositor's title, the tree's window surely that one), found one
    // there. `at` is in screen points when `placed`, else relative to the window as that reading's
    // unplaced boxes are. `done` never runs inside this call.
    void pressAt(QPointF at, bool placed, std::function<void(Press)> done);
    // How long after a press its effect is looked for, and how the waits between looks pass.
    void setPressConfirmation(std::chrono::milliseconds limit, ActionPress::Pause pause)
    {
        confirmLimit_ = limit;
        pause_ = std::move(pause);
    }

    // Types `text` into the focused field of the window in front through its tree, where that
    // window is surely the one in front; `done` never runs inside this call. On NotTaken the
    // caller types with keys.
    void typeInto(QString text, std::function<void(TreeTyping::Outcome)> done);

private:
    void recognize(std::function<void(ScreenTextOutcome)> done);

    struct LastTree {
        qint64 pid = 0;
        QString title; // where there is no process to go by
        bool placed = true;
        qint64 readAtMs = 0;
        AccessibleRef window;
        std::vector<Pressable> pressables;
    };

    std::unique_ptr<AtspiBus> bus_;
    std::unique_ptr<TreeReader> tree_;
    std::unique_ptr<TreeTyping> typing_;
    std::function<std::optional<WindowFacts>()> frontWindow_;
    Recognize recognize_;
    std::function<QSizeF()> screenSize_;
    std::function<void(TreeMiss)> onTreeMiss_;
    std::optional<LastTree> lastTree_;
    std::chrono::milliseconds confirmLimit_ = ActionPress::kConfirmLimit;
    ActionPress::Pause pause_;
    QElapsedTimer sinceStart_;
};

} // namespace quib
