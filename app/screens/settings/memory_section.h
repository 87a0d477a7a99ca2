#pragma once

#include "app/screens/settings/settings_section.h"

#include <QDate>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <optional>

class QVBoxLayout;

namespace quib {

class ConfirmDialog;
class OrangeButton;

// "Memoria": the facts Quib remembers about the user, each with its day and removable, and
// "Olvidar todo" behind a question.
class MemorySection : public SettingsSection {
    Q_OBJECT

public:
    MemorySection(QuibController& controller, QWidget* page);
    void refresh() override;
    ConfirmDialog* forgetAllDialog() const;

private:
    void confirmForgetAll();

    QWidget* page_;
    QVBoxLayout* rows_;
    OrangeButton* forgetAll_;
    QPointer<ConfirmDialog> forgetAllDialog_;
    std::optional<std::pair<QStringList, QMap<QString, QDate>>> shown_;
};

} // namespace quib
