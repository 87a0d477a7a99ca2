/*
 * Shows a folder chooser without blocking the caller and reports the outcome through a callback.
 */
#include "host/folder_picker.h"

#include <QFileDialog>

namespace quib::host {

FolderPicker::FolderPicker(QObject* parent) : QObject(parent) {}

void FolderPicker::pick(std::function<void(std::optional<QString>)> done)
{
    // The picker is the context of the queued call: if it is destroyed first, no chooser opens and
    // `done` never runs.
    QMetaObject::invokeMethod(this, [this, done = std::move(done)] {
        // No parent widget: the overlay may be hidden or tiny, and the chooser must not sit on it.
        auto* dialog = new QFileDialog(nullptr, QStringLiteral("Velmora Quib"));
        // With no parent to own it, the dialog has to delete itself on closing.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, kAcceptLabel);
        dialog->setWindowModality(Qt::ApplicationModal);
        connect(dialog, &QDialog::finished, this, [dialog, done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            // Accepting with an empty selection or path counts as cancelling.
            if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.front().isEmpty())
                done(chosen.front());
            else
                done(std::nullopt);
        });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }, Qt::QueuedConnection);
}

} // namespace quib::host
