#pragma once

#include "app/screens/controller_view.h"

namespace quib {

class OrangeButton;
class ServerForm;
class SetupShell;

// The setup's "Ya tengo un servidor": the own server's address, key and model with "Probar
// conexión"; "Continuar" keeps them and goes on to the name without downloading anything.
class OwnServerScreen : public ControllerView {
    Q_OBJECT

public:
    explicit OwnServerScreen(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    ServerForm* form() const { return form_; }
    OrangeButton* continueButton() const { return continue_; }
    OrangeButton* backButton() const { return back_; }

private:
    SetupShell* shell_;
    ServerForm* form_;
    OrangeButton* continue_;
    OrangeButton* back_;
};

} // namespace quib
