/*
 * Builds a card's fixed frame, a heading over an empty body_ layout that derived sections fill
 * through body().
 */
#include "app/screens/section_card.h"

#include "app/screens/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

SectionCard::SectionCard(const QString& title, QWidget* parent)
    : RoundedCard(20, parent), title_(title), body_(new QVBoxLayout)
{
    setBorder(Theme::orange(0.10));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setFont(Theme::font(17, 800));
    column->addWidget(heading);
    body_->setSpacing(10);
    // Until this call body_ has no parent; from here on the card owns it.
    column->addLayout(body_);
}

} // namespace quib
