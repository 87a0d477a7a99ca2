/*
 * Builds a caption and a text field that starts with the stored name, then sends each edit to the
 * settings through the inherited write().
 */
#include "app/screens/settings/you_section.h"

#include "app/controller/quib_controller.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quib {

YouSection::YouSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Tú"), controller), name_(new QLineEdit(controller.settings.name))
{
    body()->addWidget(settings_rows::textLabel(QStringLiteral("Tu nombre"), 12.5, 600, true));
    name_->setFont(Theme::font(15, 500));
    // Connected after the field has its first text, so filling it stores nothing. Typing " Ana "
    // stores "Ana" while the field keeps the spaces.
    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { write([&] { c_.settings.name = text.trimmed(); }); });
    body()->addWidget(name_);
}

} // namespace quib
