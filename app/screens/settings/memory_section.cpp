/*
 * Lists the facts Quib remembers, each with a way to remove it, and offers to forget them all
 * after a question. refresh() compares the settings with the copy in shown_ and rebuilds the rows
 * only when the facts or their days differ. Removing one or all goes through memory_book, which is
 * handed the settings; the rows change at the next refresh().
 */
#include "app/screens/settings/memory_section.h"

#include "app/controller/quib_controller.h"
#include "app/screens/confirm_dialog.h"
#include "app/screens/orange_button.h"
#include "app/screens/settings/settings_rows.h"
#include "app/services/memory_book.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

namespace {

// "Desde el 4/1/2027"; nothing for a fact from an older file that kept no day.
QString dayLine(const QMap<QString, QDate>& days, const QString& fact)
{
    // A fact without an entry gives a default QDate, which is invalid, so it ends in the empty
    // line that refresh() skips.
    const QDate day = days.value(fact);
    if (!day.isValid())
        return {};
    return QStringLiteral("Desde el %1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

} // namespace

MemorySection::MemorySection(QuibController& controller, QWidget* page)
    : SettingsSection(QStringLiteral("Memoria"), controller), page_(page), rows_(new QVBoxLayout)
{
    rows_->setSpacing(6);
    body()->addLayout(rows_);
    forgetAll_ = new OrangeButton(
        QStringLiteral("Olvidar todo"), [this] { confirmForgetAll(); }, true, Icon::trash);
    OrangeButton::addLinedUp(*body(), forgetAll_);
}

void MemorySection::refresh()
{
    const QStringList& memory = c_.settings.memory;
    const QMap<QString, QDate>& days = c_.settings.memoryDates;
    // shown_ starts empty, so the first call builds the rows even with no facts; otherwise the
    // hint for an empty memory would not appear.
    if (shown_ && shown_->first == memory && shown_->second == days)
        return;
    shown_.emplace(memory, days);
    settings_rows::clearRows(rows_);
    forgetAll_->setVisible(!memory.isEmpty());
    if (memory.isEmpty())
        rows_->addWidget(
            settings_rows::textLabel(QStringLiteral("Dime «recuerda que…» y lo guardo aquí."), 13.5, 400, true));
    for (const QString& fact : memory) {
        // The handler holds its own copy of the fact, since the loop's reference would not outlive
        // this call.
        QWidget* row =
            settings_rows::removableRow(std::nullopt, fact, [this, fact] { memory_book::remove(c_.settings, fact); });
        rows_->addWidget(row);
        if (const QString line = dayLine(days, fact); !line.isEmpty()) {
            QLabel* since = settings_rows::textLabel(line, 12, 400, true);
            since->setContentsMargins(0, 0, 0, 4);
            rows_->addWidget(since);
        }
    }
}

ConfirmDialog* MemorySection::forgetAllDialog() const
{
    return forgetAllDialog_;
}

void MemorySection::confirmForgetAll()
{
    // One question at a time: another press while the dialog exists is ignored.
    if (forgetAllDialog_)
        return;
    // The wording is fixed when the dialog is built: one fact gets its own sentence, three give
    // "los 3 datos". Nothing is forgotten until accepted arrives.
    forgetAllDialog_ = new ConfirmDialog(
        QStringLiteral("¿Olvidar todo lo que sé de ti?"),
        c_.settings.memory.size() == 1
            ? QStringLiteral("Borraré lo único que recuerdo de ti. No se puede deshacer.")
            : QStringLiteral("Borraré los %1 datos que recuerdo. No se puede deshacer.").arg(c_.settings.memory.size()),
        QStringLiteral("Sí, olvidar todo"), page_);
    connect(forgetAllDialog_, &ConfirmDialog::accepted, this, [this] { memory_book::forgetAll(c_.settings); });
    forgetAllDialog_->open();
}

} // namespace quib
