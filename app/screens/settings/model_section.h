#pragma once

#include "app/screens/settings/settings_section.h"

#include <QString>

#include <optional>

class QLabel;
class QLayout;

namespace quib {

// "Modelo de IA": the installed model and a button for each other model of the catalog.
class ModelSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ModelSection(QuibController& controller);
    void refresh() override;

private:
    QLabel* current_;
    QLayout* others_;
    std::optional<QString> shown_;
};

} // namespace quib
