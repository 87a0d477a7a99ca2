#pragma once

#include <QComboBox>

namespace quib {

// A drop-down in the app's look: the field drawn by the style sheet and a chevron of our own in
// its arrow area (the style sheet's arrow area has no image). The wheel changes it only once
// it has been chosen (WheelGuard).
class DropDown : public QComboBox {
    Q_OBJECT

public:
    explicit DropDown(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quib
