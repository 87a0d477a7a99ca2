/*
 * Lists the folders in the settings, with a button to add one and a button on each row to remove
 * it. Both only change the settings; the rows follow when refresh() finds the list different from
 * the copy in shown_.
 */
#include "app/screens/settings/folders_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/orange_button.h"
#include "app/screens/settings/settings_rows.h"
#include "app/services/native.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

FoldersSection::FoldersSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Carpetas a las que puedo acceder"), controller), rows_(new QVBoxLayout)
{
    rows_->setSpacing(6);
    body()->addLayout(rows_);
    OrangeButton::addLinedUp(*body(), new OrangeButton(QStringLiteral("Añadir carpeta"),
                                                       [this] { fireAndForget(addFolder(&c_.settings)); },
                                                       true, Icon::add));
}

// Static and given only the settings, so it can finish even if the section is destroyed while the
// picker is open. The settings must outlive it.
QCoro::Task<> FoldersSection::addFolder(Settings* settings)
{
    const std::optional<QString> path = co_await Native::pickFolder();
    // No path, an empty path or a folder already listed in the same spelling leaves the settings
    // untouched.
    if (!path || path->isEmpty() || settings->folders.contains(*path))
        co_return;
    settings->update([&] { settings->folders.append(*path); });
}

void FoldersSection::refresh()
{
    const QStringList& folders = c_.settings.folders;
    if (shown_ == folders)
        return;
    shown_ = folders;
    settings_rows::clearRows(rows_);
    if (folders.isEmpty())
        rows_->addWidget(settings_rows::textLabel(
            QStringLiteral("Ninguna. Añade carpetas para que te ayude a buscar archivos."), 13.5, 400, true));
    for (const QString& folder : folders)
        rows_->addWidget(settings_rows::removableRow(Icon::folder, folder, [this, folder] {
            write([&] { c_.settings.folders.removeAll(folder); });
        }));
}

} // namespace quib
