#pragma once

#include "app/screens/rounded_card.h"

class QVBoxLayout;

namespace quib {

// One section of the settings: a white rounded card with a bold title over its content.
class SectionCard : public RoundedCard {
    Q_OBJECT

public:
    explicit SectionCard(const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QVBoxLayout* body() const { return body_; }

private:
    QString title_;
    QVBoxLayout* body_;
};

} // namespace quib
