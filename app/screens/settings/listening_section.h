#pragma once

#include "app/screens/settings/settings_section.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;
class QSlider;

namespace quib {

class SwitchRow;

// "Escucha": listening (and why it cannot be yet, while the speech model is missing),
// wandering and how long Quib stays awake without being spoken to.
class ListeningSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ListeningSection(QuibController& controller);
    void refresh() override;

    SwitchRow* listenRow() const { return listen_; }
    // Under the listening switch: why Quib cannot listen yet; hidden while it can.
    QLabel* listenWhy() const { return listenWhy_; }
    SwitchRow* wanderRow() const { return wander_; }
    QLabel* idleLabel() const { return idleLabel_; }
    QSlider* idleSlider() const { return idleSlider_; }
    // How to wake Quib and switch it off, with keys only where the desktop lets Quib have them.
    QLabel* wakeNote() const { return wakeNote_; }
    // Whether Quib's two keys work on this desktop (where the desktop lends none, once they are
    // created in its own settings).
    void setKeysWork(bool work);

private:
    static QCoro::Task<> showSession(QPointer<ListeningSection> self);

    SwitchRow* listen_;
    QLabel* listenWhy_;
    SwitchRow* wander_;
    QLabel* idleLabel_;
    QSlider* idleSlider_;
    QLabel* wakeNote_;
};

} // namespace quib
