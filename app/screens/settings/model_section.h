#pragma once

#include "app/screens/settings/settings_section.h"

#include <QString>

#include <optional>

class QLabel;
class QLayout;

namespace quib {

class OrangeButton;

// "Modelo de IA": the installed model with its speed on this machine (measured on request; a
// lighter model advised when it is slow) and a button for each other model of the catalog.
class ModelSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ModelSection(QuibController& controller);
    void refresh() override;

    QLabel* speedLabel() const { return speed_; }
    OrangeButton* measureButton() const { return measure_; }

private:
    QLabel* current_;
    QLabel* speed_;
    OrangeButton* measure_;
    QLayout* others_;
    std::optional<QString> shown_;
};

} // namespace quib
