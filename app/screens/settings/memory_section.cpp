/*
 * Shows each remembered fact as a row that can be removed. The rows are rebuilt only when the list
 * differs from shown_, and a tap changes just the settings.
 */
#include "app/screens/settings/memory_section.h"

#include "app/controller/quib_controller.h"
#include "app/screens/settings/settings_rows.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

MemorySection::MemorySection(QuibController& controller)
    : SettingsSection(QStringLiteral("Memoria"), controller), rows_(new QVBoxLayout)
{
    rows_->setSpacing(6);
    body()->addLayout(rows_);
}

void MemorySection::refresh()
{
    const QStringList& memory = c_.settings.memory;
    if (shown_ == memory)
        return;
    shown_ = memory;
    settings_rows::clearRows(rows_);
    if (memory.isEmpty())
        rows_->addWidget(
            settings_rows::textLabel(QStringLiteral("Dime «recuerda que…» y lo guardo aquí."), 13.5, 400, true));
    for (const QString& fact : memory)
        rows_->addWidget(settings_rows::removableRow(std::nullopt, fact, [this, fact] {
            write([&] {
                // Looked up at the tap, as the list may have changed since the row was built. With
                // the facts a, b, a one tap on an a removes the first and leaves b, a.
                const qsizetype at = c_.settings.memory.indexOf(fact);
                if (at >= 0)
                    c_.settings.memory.removeAt(at);
            });
        }));
}

} // namespace quib
