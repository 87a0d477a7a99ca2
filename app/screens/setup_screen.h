#pragma once

#include "app/screens/controller_view.h"

class QLineEdit;

namespace quib {

class OrangeButton;
class PermissionsList;
class SetupShell;

// The last setup screen: the user's name, the permissions and "Empezar", enabled only while the
// name is not blank.
class SetupScreen : public ControllerView {
    Q_OBJECT

public:
    explicit SetupScreen(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    SetupShell* shell() const { return shell_; }
    QLineEdit* nameField() const { return _name; }
    PermissionsList* permissions() const { return permissions_; }
    OrangeButton* startButton() const { return start_; }

private:
    void nameChanged();

    SetupShell* shell_;
    QLineEdit* _name;
    PermissionsList* permissions_;
    OrangeButton* start_;
};

} // namespace quib
