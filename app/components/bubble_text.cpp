#include "app/components/bubble_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace quib {

namespace {
constexpr double kUnbounded = 1e6;
// One colour emoji font for every emoji: the text font has black-and-white glyphs of some.
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

bool pictographic(char32_t c)
{
    // The second range holds the tag characters that follow a flag emoji to name a region.
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Joiners and selectors that belong to the emoji before them.
bool emojiJoiner(char32_t c)
{
    return c == 0x200D || c == 0x20E3 || (c >= 0xFE00 && c <= 0xFE0F);
}

// Symbols that the text font also has: emoji only when asked for with U+FE0F.
bool emojiBySelector(char32_t c)
{
    return (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x2B00 && c <= 0x2BFF);
}

// The spans of `text` to draw with the emoji font.
QList<QTextLayout::FormatRange> emojiRuns(const QString& text)
{
    QList<QTextLayout::FormatRange> runs;
    QTextCharFormat emoji;
    emoji.setFontFamilies({kEmojiFamily});
    const auto codePointAt = [&](qsizetype i) {
        return QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
                   ? QChar::surrogateToUcs4(text[i], text[i + 1])
                   : char32_t(text[i].unicode());
    };
    const auto width = [](char32_t c) { return QChar::requiresSurrogates(c) ? 2 : 1; };
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = codePointAt(i);
        const qsizetype next = i + width(c);
        const bool selected = next < text.size() && text[next].unicode() == 0xFE0F;
        // A joiner counts only directly after a run. U+2764 U+FE0F thus becomes one run of two
        // units: the heart qualifies through the selector after it, and the selector then joins; a
        // heart alone stays in the text font.
        const bool joins = !runs.isEmpty() && runs.back().start + runs.back().length == i && emojiJoiner(c);
        if (pictographic(c) || (emojiBySelector(c) && selected) || joins) {
            if (!runs.isEmpty() && runs.back().start + runs.back().length == i)
                runs.back().length += next - i;
            else
                runs.append({int(i), int(next - i), emoji});
        }
        i = next;
    }
    return runs;
}
} // namespace

BubbleText::BubbleText(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BubbleText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    textChanged();
}

void BubbleText::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    textChanged();
}

void BubbleText::setLineHeight(double factor)
{
    lineHeight_ = std::max(0.5, factor);
    textChanged();
}

QString BubbleText::shownText() const
{
    // A text layout breaks lines only at line separators.
    QString shown = text_;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

double BubbleText::linePx() const
{
    const QFont f = font();
    const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * logicalDpiY() / 72.0;
    return px * lineHeight_;
}

void BubbleText::prepare(QTextLayout& layout, QTextOption::WrapMode wrap) const
{
    const QString shown = shownText();
    layout.setText(shown);
    layout.setFont(font());
    layout.setFormats(emojiRuns(shown));
    QTextOption option(alignment_);
    option.setWrapMode(wrap);
    layout.setTextOption(option);
}

QSizeF BubbleText::layOut(QTextLayout& layout, double width) const
{
    prepare(layout, QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setCacheEnabled(true);

    const double lineStep = linePx();
    double widest = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it has to be set before the line is
        // measured and the next one created.
        line.setLineWidth(width);
        // Vertical positions are applied when painting; here only the widths count.
        line.setPosition(QPointF(0, lines * lineStep));
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    return {widest, std::max(1, lines) * lineStep};
}

QSize BubbleText::sizeHint() const
{
    QTextLayout layout;
    const QSizeF natural = layOut(layout, kUnbounded);
    return {static_cast<int>(std::ceil(natural.width())),
            static_cast<int>(std::ceil(natural.height()))};
}

QSize BubbleText::minimumSizeHint() const
{
    // The longest word: narrower than that the text would break inside words.
    QTextLayout layout;
    prepare(layout, QTextOption::WordWrap);
    double widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(0);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    const int width = static_cast<int>(std::ceil(widest));
    // The height is the least the text needs (its lines at their natural width); at a given width
    // heightForWidth tells the rest. The height at the narrowest width would make a scroll area
    // size the text far taller than its lines, with empty space below them.
    const QSize natural = sizeHint();
    return {std::min(width, natural.width()), natural.height()};
}

int BubbleText::heightForWidth(int width) const
{
    if (width != hfwWidth_) {
        QTextLayout layout;
        hfwHeight_ = static_cast<int>(std::ceil(layOut(layout, std::max(1, width)).height()));
        hfwWidth_ = width;
    }
    return hfwHeight_;
}

void BubbleText::paintEvent(QPaintEvent*)
{
    if (laidOutWidth_ != width()) {
        layOut(layout_, std::max(1, width()));
        laidOutWidth_ = width();
    }
    const QFontMetricsF metrics(font(), this);
    const double lineStep = linePx();
    // Extra line spacing is shared between above and below the glyphs, in proportion to the
    // font's ascent and descent.
    const double baseline = metrics.ascent() * lineStep / (metrics.ascent() + metrics.descent());

    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        // draw() adds the line's own position and ascent, so taking the ascent off here puts the
        // baseline at the same distance in every line, even where an emoji font makes it taller.
        // With ascent 12, descent 4 and a step of 24, that is 12 * 24 / 16 = 18 px below the
        // line's top.
        line.draw(&p, QPointF(0, baseline - line.ascent()));
    }
}

void BubbleText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A font change alters line breaks and sizes; a new colour needs only a repaint, since the
    // layout holds no colours.
    if (event->type() == QEvent::FontChange)
        textChanged();
    else if (event->type() == QEvent::PaletteChange)
        update();
}

void BubbleText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The height cache stays: its answer belongs to a width, not to the widget's current size.
    laidOutWidth_ = -1;
}

void BubbleText::textChanged()
{
    laidOutWidth_ = -1;
    hfwWidth_ = -1;
    updateGeometry();
    update();
}

} // namespace quib
