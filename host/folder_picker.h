#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quib::host {

// The folder chooser through which the user gives the assistant access to a folder.
class FolderPicker : public QObject {
    Q_OBJECT
public:
    static inline const QString kAcceptLabel = QStringLiteral("Dar acceso a Quib");

    explicit FolderPicker(QObject* parent = nullptr);

    // Opens a chooser for one folder (files cannot be chosen) in a later turn of the event loop,
    // in front and modal for the application. `done` runs once on the main thread when it
    // closes: the chosen folder's absolute path, or nothing when the user cancelled. Several
    // choosers may be open at once; each answers its own `done`.
    void pick(std::function<void(std::optional<QString> folder)> done);
};

} // namespace quib::host
