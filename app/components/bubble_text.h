#pragma once

#include <QTextLayout>
#include <QWidget>

namespace quib {

// Wrapped text for a bubble: the widget's font and WindowText colour (inherited from the bubble
// unless set), lines lineHeight x the font size apart, wrapped at word boundaries (or anywhere
// inside a word too long for a line). Reports its height for a given width, so layouts can wrap
// it. Empty text takes one line's height.
class BubbleText : public QWidget {
    Q_OBJECT

public:
    explicit BubbleText(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    Qt::Alignment alignment() const { return alignment_; }
    // Horizontal alignment of each line: left (default), centre or right.
    void setAlignment(Qt::Alignment alignment);

    double lineHeight() const { return lineHeight_; }
    // Distance between two lines' tops, in pixels: lineHeight x the font's pixel size.
    double lineStep() const { return linePx(); }
    // Line spacing as a multiple of the font's pixel size; values below 0.5 are taken as 0.5.
    void setLineHeight(double factor);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives `layout` the text, the font (the emoji font for emoji) and the wrapping.
    void prepare(QTextLayout& layout, QTextOption::WrapMode wrap) const;
    // Lays the text out into `layout` at `width` (none: unbounded); returns the lines' extent.
    QSizeF layOut(QTextLayout& layout, double width) const;
    double linePx() const;
    QString shownText() const;
    void textChanged();

    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    double lineHeight_ = 1.35;
    QTextLayout layout_;          // laid out at the current width, for painting
    int laidOutWidth_ = -1;
    mutable int hfwWidth_ = -1;   // last heightForWidth answer
    mutable int hfwHeight_ = 0;
};

} // namespace quib
