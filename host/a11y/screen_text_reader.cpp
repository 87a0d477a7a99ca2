#include "host/a11y/screen_text_reader.h"

#include "host/a11y/window_text.h"

namespace quib {

ScreenTextReader::ScreenTextReader(std::unique_ptr<AtspiBus> bus,
                                   std::function<std::optional<WindowFacts>()> frontWindow, Recognize recognize,
                                   std::function<QSizeF()> screenSize, TreeReader::Limits limits)
    : bus_(std::move(bus)), tree_(std::make_unique<TreeReader>(*bus_, limits)), frontWindow_(std::move(frontWindow)),
      recognize_(std::move(recognize)), screenSize_(std::move(screenSize))
{
}

ScreenTextReader::~ScreenTextReader() = default;

void ScreenTextReader::read(Placement placement, std::function<void(ScreenTextOutcome)> done)
{
    const std::optional<WindowFacts> front = frontWindow_();
    // Boxes of a window whose place is unknown cannot be pointed at.
    if (!front || (placement == Placement::OnScreen && !front->rect))
        return recognize(std::move(done));
    tree_->read(*front, [this, done = std::move(done)](TreeOutcome outcome) mutable {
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

} // namespace quib
