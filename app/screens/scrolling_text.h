#pragma once

#include <QScrollArea>

namespace quib {

class BubbleText;

// Bubble text that grows with its content up to a height and scrolls vertically beyond it.
// While it scrolls it shows whole lines only, and every scroll stops at a line's top. A new text
// starts at its top, except one that only adds to the text before: it shows its end.
class ScrollingText : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollingText(int maxHeight, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    BubbleText* label() const { return label_; }
    // True when the text is taller than the maximum height.
    bool isScrolling() const;
    int maxHeight() const { return maxHeight_; }
    // Lowers (or restores) the height past which the text scrolls.
    void setMaxHeight(int px);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncScrollBar();
    // The height shown for text `fullHeight` high: all of it, or as many whole lines as fit.
    int shownHeight(int fullHeight) const;
    void snapToLine(int value);

    BubbleText* label_;
    int maxHeight_;
};

} // namespace quib
