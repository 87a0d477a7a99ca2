#pragma once

#include "app/screens/settings/settings_section.h"

#include <QCoroTask>
#include <QPointer>

class QComboBox;
class QLabel;
class QSlider;

namespace quib {

class OrangeButton;
class ProgressBar;
class SwitchRow;

// "Escucha": listening (and why it cannot be yet, while the speech model is missing), when Quib
// listens (whenever it is free, or while held), the microphone and its level, wandering and how
// long Quib stays awake without being spoken to.
class ListeningSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ListeningSection(QuibController& controller);
    ~ListeningSection() override;
    void refresh() override;

    SwitchRow* listenRow() const { return listen_; }
    // Under the listening switch: why Quib cannot listen yet; hidden while it can.
    QLabel* listenWhy() const { return listenWhy_; }
    // Under it, while the speech model failed: a new download.
    OrangeButton* fetchAgainButton() const { return fetchAgain_; }
    // "Siempre que estés libre" (index 0) or "Mientras mantengo pulsado" (1), and how holding
    // works on this desktop (shown for the second).
    QComboBox* modeBox() const { return modeBox_; }
    QLabel* modeNote() const { return modeNote_; }
    // "Predeterminado del sistema", then the system's inputs; a chosen one that is gone stays
    // listed as such.
    QComboBox* microphoneBox() const { return micBox_; }
    ProgressBar* levelMeter() const { return level_; }
    SwitchRow* wanderRow() const { return wander_; }
    QLabel* idleLabel() const { return idleLabel_; }
    QSlider* idleSlider() const { return idleSlider_; }
    // How to wake Quib and switch it off, with keys only where the desktop lets Quib have them.
    QLabel* wakeNote() const { return wakeNote_; }
    // Whether Quib's two keys work on this desktop (where the desktop lends none, once they are
    // created in its own settings).
    void setKeysWork(bool work);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshMicrophones();
    void meterChosenInput();
    static QCoro::Task<> learnDesktop(QPointer<ListeningSection> self);
    void showWakeNote();

    SwitchRow* listen_;
    QLabel* listenWhy_;
    OrangeButton* fetchAgain_;
    QComboBox* modeBox_;
    QLabel* modeNote_;
    QComboBox* micBox_;
    ProgressBar* level_;
    SwitchRow* interrupt_ = nullptr;
    SwitchRow* wander_;
    QLabel* idleLabel_;
    QSlider* idleSlider_;
    QLabel* wakeNote_;
    bool desktopKeys_ = true; // the desktop lends Quib its keys
    bool ownKeys_ = false;    // or they are in the desktop's own settings (created from Atajos)
    // Letting go of the wake keys is told on this desktop (else a second press ends).
    bool releaseTold_ = true;
    bool metering_ = false;
    QString meteredInput_;
};

} // namespace quib
