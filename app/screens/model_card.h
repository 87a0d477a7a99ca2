#pragma once

#include "app/components/soft_shadow.h"
#include "app/services/catalog.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quib {

// One model on the model choice: a white card with a radio mark, the name with its tags
// ("Recomendado para ti", "Puede ir lento"), the description, the speed measured on this
// machine when there is one, and the size. Selected, it has an orange border and glow (changes
// animate over 200 ms). The whole card is tappable.
class ModelCard : public QWidget {
    Q_OBJECT

public:
    ModelCard(const ModelSpec& spec, bool selected, bool recommended, bool slow,
              std::function<void()> onTap, QWidget* parent = nullptr);

    const ModelSpec& spec() const { return spec_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isRecommended() const { return recommended_; }
    bool isSlow() const { return slow_; }
    void setTags(bool recommended, bool slow);
    // The tags shown, in order.
    QStringList tags() const;
    // The line under the description ("en tu equipo: ~N palabras/s"); empty shows none.
    void setSpeedLine(const QString& line);
    const QString& speedLine() const { return speedLine_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ModelSpec spec_;
    bool selected_;
    bool recommended_;
    bool slow_;
    QString speedLine_;
    std::function<void()> onTap_;
    double emphasis_;   // 0 plain .. 1 selected
    QVariantAnimation anim_;
    SoftShadow glow_;
    QSizeF glowFor_;
};

} // namespace quib
