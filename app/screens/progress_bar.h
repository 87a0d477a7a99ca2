#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace quib {

// A 16 px bar with fully rounded ends, orange on a pale orange track: a fraction, or, without
// one, a segment that keeps moving across (indeterminate).
class ProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    std::optional<double> fraction() const { return fraction_; }
    void setFraction(std::optional<double> fraction);
    bool isIndeterminate() const { return !fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncMotion();

    std::optional<double> fraction_ = 0.0;
    double phase_ = 0;
    QVariantAnimation motion_;
};

} // namespace quib
