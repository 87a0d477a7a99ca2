#pragma once

#include "app/controller/enums.h"
#include "app/screens/controller_view.h"

class QLabel;
class QWidget;

namespace quib {

class OrangeButton;
class ProgressBar;
class SetupShell;

// The download of the model (and of the engine before it): the stage, a bar, the numbers or
// the failure, and the way out; once done, only "Continuar".
class DownloadScreen : public ControllerView {
    Q_OBJECT

public:
    explicit DownloadScreen(QuibController& controller, QWidget* parent = nullptr);
    void refresh() override;

    SetupShell* shell() const { return shell_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* detailLabel() const { return detail_; }
    ProgressBar* bar() const { return bar_; }
    OrangeButton* retryButton() const { return retry_; }
    OrangeButton* otherButton() const { return other_; }
    OrangeButton* cancelButton() const { return cancel_; }
    OrangeButton* continueButton() const { return continue_; }

private:
    QString line() const;
    Mood mood() const;

    SetupShell* shell_;
    QWidget* progressPart_;
    QLabel* status_;
    ProgressBar* bar_;
    QLabel* detail_;
    OrangeButton* retry_;
    OrangeButton* other_;
    OrangeButton* cancel_;
    OrangeButton* continue_;
};

} // namespace quib
