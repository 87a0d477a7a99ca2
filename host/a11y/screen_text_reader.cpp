/*
 * Answers a request for the front window's text from its accessibility tree, falling back to the
 * recogniser when the window or its place is unknown, the tree misses, or it tells too little. A
 * tree reading also leaves its pressable things in `lastTree_`, which `pressAt` later searches for
 * the one under a point. A press therefore needs an earlier `read` of the same window, while
 * `typeInto` asks the tree afresh and uses nothing kept.
 */
#include "host/a11y/screen_text_reader.h"

#include "host/a11y/action_press.h"
#include "host/a11y/window_text.h"

#include <QTimer>

namespace quib {

namespace {

// How long what a reading found stays good for pressing: the model acts on it within its turn.
constexpr qint64 kPressablesFreshMs = 120000;

} // namespace

// `tree_` and `typing_` hold on to `*bus_`, so `bus_` must stay declared first: members are built
// in that order and destroyed in reverse.
ScreenTextReader::ScreenTextReader(std::unique_ptr<AtspiBus> bus,
                                   std::function<std::optional<WindowFacts>()> frontWindow, Recognize recognize,
                                   std::function<QSizeF()> screenSize, TreeReader::Limits limits)
    : bus_(std::move(bus)), tree_(std::make_unique<TreeReader>(*bus_, limits)),
      typing_(std::make_unique<TreeTyping>(*bus_, *tree_)), frontWindow_(std::move(frontWindow)),
      recognize_(std::move(recognize)), screenSize_(std::move(screenSize))
{
    sinceStart_.start();
}

ScreenTextReader::~ScreenTextReader() = default;

void ScreenTextReader::read(Placement placement, std::function<void(ScreenTextOutcome)> done)
{
    const std::optional<WindowFacts> front = frontWindow_();
    // Boxes of a window whose place is unknown cannot be pointed at.
    if (!front || (placement == Placement::OnScreen && !front->rect))
        return recognize(std::move(done));
    // Cleared before the reading starts, so a press arriving meanwhile or after a miss finds
    // nothing stale.
    lastTree_.reset();
    // `front` is copied in, so what is kept names the window that was asked about, even if another
    // comes to the front meanwhile.
    tree_->read(*front, [this, front = *front, done = std::move(done)](TreeOutcome outcome) mutable {
        if (const auto* miss = std::get_if<TreeMiss>(&outcome)) {
            if (onTreeMiss_)
                onTreeMiss_(*miss);
            return recognize(std::move(done));
        }
        auto& tree = std::get<TreeText>(outcome);
        if (looksUntold(tree.lines, tree.windowSize)) {
            if (onTreeMiss_)
                onTreeMiss_(TreeMiss::TooLittle);
            return recognize(std::move(done));
        }
        // Pressed later only in the same window: by its process, or by a title that surely named it.
        if (front.pid || (tree.sure && !front.title.isEmpty()))
            lastTree_ = LastTree{
                front.pid, front.title, tree.placed, sinceStart_.elapsed(), tree.window, std::move(tree.pressables)};
        ScreenTextRead read;
        const QSizeF size = screenSize_();
        read.text.width = size.width();
        read.text.height = size.height();
        read.text.lines = std::move(tree.lines);
        read.way = TextWay::Tree;
        read.placed = tree.placed;
        done(std::move(read));
    });
}

void ScreenTextReader::recognize(std::function<void(ScreenTextOutcome)> done)
{
    recognize_([done = std::move(done)](const OcrOutcome& outcome) {
        if (const auto* error = std::get_if<CaptureError>(&outcome))
            return done(*error);
        done(ScreenTextRead{std::get<ScreenText>(outcome), TextWay::Recognizer, true});
    });
}

void ScreenTextReader::pressAt(QPointF at, bool placed, std::function<void(Press)> done)
{
    const auto later = [this, done](Press press) { QTimer::singleShot(0, this, [done, press] { done(press); }); };
    const std::optional<WindowFacts> front = frontWindow_();
    // Without a process both pids are 0 and match, so the title decides. A reading made at 10000
    // ms still serves at 130000 ms, but not at 130001.
    if (!lastTree_ || !front || front->pid != lastTree_->pid || (!front->pid && front->title != lastTree_->title) ||
        placed != lastTree_->placed || sinceStart_.elapsed() - lastTree_->readAtMs > kPressablesFreshMs)
        return later({});
    // The smallest thing under the point: a button inside a list item is the button.
    const Pressable* target = nullptr;
    // A 60x20 button (1200) beats the 300x40 item (12000) around it; of equal areas the first in
    // the list stays.
    for (const Pressable& pressable : lastTree_->pressables)
        if (QRectF(pressable.box).contains(at) &&
            (!target || pressable.box.width() * pressable.box.height() < target->box.width() * target->box.height()))
            target = &pressable;
    if (!target)
        return later({});
    // Shared with the callback below, which keeps it alive until the outcome arrives.
    auto press = std::make_shared<ActionPress>(*bus_, confirmLimit_, pause_);
    // Taken now, because `target` points into `lastTree_`, which a new `read` may clear before the
    // outcome arrives.
    const QPointF centre = QRectF(target->box).center();
    auto pressing = target->focusOnly ? press->focus(target->ref) : press->press(target->ref, lastTree_->window);
    QCoro::connect(std::move(pressing), this, [press, done, centre](ActionPress::Outcome outcome) {
        switch (outcome) {
        case ActionPress::Outcome::Confirmed:
            return done({Press::Way::Action, centre});
        case ActionPress::Outcome::Unconfirmed:
            // Said yes and nothing came of it (a browser's button during a reload): the pointer.
            return done({Press::Way::Pointer, centre});
        case ActionPress::Outcome::NotPressed:
            break;
        }
        // Reached by NotPressed: an empty `Press` has the way None, so the caller's pointer clicks
        // at the original point.
        done({});
    });
}

void ScreenTextReader::typeInto(QString text, std::function<void(TreeTyping::Outcome)> done)
{
    const std::optional<WindowFacts> front = frontWindow_();
    if (!front)
        return QTimer::singleShot(0, this, [done] { done(TreeTyping::Outcome::NotTaken); });
    QCoro::connect(typing_->type(*front, std::move(text), true), this, std::move(done));
}

} // namespace quib
