#pragma once

#include <QLayout>

#include <vector>

namespace quib {

// Lays items out left to right and wraps onto further lines when they do not fit.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr, int hSpacing = 0, int vSpacing = 0);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int place(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
};

} // namespace quib
