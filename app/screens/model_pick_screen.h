#pragma once

#include "app/screens/controller_view.h"
#include "app/services/catalog.h"

#include <vector>

class QPushButton;

namespace quib {

class ModelCard;
class OrangeButton;
class SetupShell;

// The choice of the model: the hardware in Quib's bubble, one card per catalog model and the
// download button for the selected one. The selection starts at the recommended model each time
// the screen is created and survives refreshes.
class ModelPickScreen : public ControllerView {
    Q_OBJECT

public:
    explicit ModelPickScreen(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    const ModelSpec& selected() const { return _sel; }
    void select(const ModelSpec& spec);

    SetupShell* shell() const { return shell_; }
    const std::vector<ModelCard*>& cards() const { return cards_; }
    OrangeButton* downloadButton() const { return download_; }
    // "Ya tengo un servidor": a model of the user's own elsewhere, nothing downloaded.
    QPushButton* ownServerButton() const { return ownServer_; }

private:
    ModelSpec _sel;
    SetupShell* shell_;
    std::vector<ModelCard*> cards_;
    OrangeButton* download_;
    QPushButton* ownServer_;
};

} // namespace quib
