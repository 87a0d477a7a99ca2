#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quib {

// The welcome pages' marks: the current page as an orange bar 28 x 9, the others as 9 x 9 dots
// in the orange at 25 %; a change of page animates over 250 ms.
class PageMarks : public QWidget {
    Q_OBJECT

public:
    explicit PageMarks(int count, int current = 0, QWidget* parent = nullptr);

    int current() const { return current_; }
    void setCurrent(int page);
    // 0 (a dot) .. 1 (the bar) for mark `i`, mid-animation included.
    double emphasis(int i) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int current_;
    int previous_;
    double progress_ = 1;
    QVariantAnimation anim_;
};

} // namespace quib
