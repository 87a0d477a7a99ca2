#pragma once

#include "app/screens/section_card.h"

#include <functional>

namespace quib {

class QuibController;

// One card of the settings view. It writes through Settings::update and brings itself up to date
// in refresh(), which the view calls after every change of the settings or the controller.
class SettingsSection : public SectionCard {
    Q_OBJECT

public:
    SettingsSection(const QString& title, QuibController& controller, QWidget* parent = nullptr);
    virtual void refresh() {}

protected:
    void write(const std::function<void()>& change);

    QuibController& c_;
};

} // namespace quib
