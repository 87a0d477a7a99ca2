#pragma once

#include "app/screens/controller_view.h"

#include <QStringList>

namespace quib {

class OrangeButton;
class PageMarks;
class SetupShell;

// Five introductory pages: Quib talking, the page marks and "Continuar" ("¡Vamos allá!" on the
// last page), which moves to the next page or on to the model choice.
class WelcomeScreen : public ControllerView {
    Q_OBJECT

public:
    explicit WelcomeScreen(QuibController& controller, QWidget* parent = nullptr);
    static const QStringList& pages();
    void refresh() override;

    SetupShell* shell() const { return shell_; }
    PageMarks* marks() const { return marks_; }
    OrangeButton* button() const { return button_; }

private:
    int step() const;

    SetupShell* shell_;
    PageMarks* marks_;
    OrangeButton* button_;
};

} // namespace quib
