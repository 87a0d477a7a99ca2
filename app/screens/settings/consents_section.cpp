/*
 * Lists the stored consent answers and lets each be forgotten. refresh() compares the ledger in
 * the settings with the copy in shown_ and rebuilds the rows only when they differ. A row's button
 * just changes the settings through write(); the row itself goes at the next refresh().
 */
#include "app/screens/settings/consents_section.h"

#include "app/controller/quib_controller.h"
#include "app/screens/settings/settings_rows.h"
#include "app/services/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quib {

ConsentsSection::ConsentsSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Apps que he podido controlar"), controller), rows_(new QVBoxLayout)
{
    rows_->setSpacing(6);
    body()->addLayout(rows_);
}

void ConsentsSection::refresh()
{
    using settings_rows::textLabel;
    const auto& consents = c_.settings.consents;
    // shown_ starts without a value, which differs even from an empty ledger, so the first call
    // builds the rows or the hint also when nothing is stored.
    if (shown_ == consents)
        return;
    shown_ = consents;
    settings_rows::clearRows(rows_);
    if (consents.isEmpty())
        rows_->addWidget(textLabel(QStringLiteral("Aún no me has dado permiso para ninguna."), 13.5, 400, true));
    for (const ConsentLedger::Entry& entry : consents.entries()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* app = textLabel(entry.app, 15, 700);
        app->setTextFormat(Qt::PlainText);   // a window's name, whatever it holds
        texts->addWidget(app);
        texts->addWidget(textLabel(entry.decision == ConsentLedger::kAlways ? QStringLiteral("Permitido siempre")
                                                                            : QStringLiteral("Bloqueado"),
                                   12.5, 400, true));
        // Files from before answers were kept per verb hold one answer for everything.
        texts->addWidget(textLabel(entry.verb.isEmpty() ? QStringLiteral("Para todo")
                                                        : QStringLiteral("Para ") + entry.verb,
                                   12.5, 400, true));
        line->addLayout(texts, 1);
        // The entry is captured by value, since the tap comes long after the loop's reference has
        // ended. App and verb are both passed, as one app can have a row for each verb.
        line->addWidget(settings_rows::textButton(QStringLiteral("Olvidar"), [this, entry] {
            write([&] { c_.settings.consents.remove(entry.app, entry.verb); });
        }));
        rows_->addWidget(row);
    }
}

} // namespace quib
