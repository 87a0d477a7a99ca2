#pragma once

#include "app/screens/settings/settings_section.h"
#include "app/services/gnome_shortcuts.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;

namespace quib {

class SwitchRow;

// "Atajos": the two global hot keys and what they do, and how to have them where the desktop
// does not give them to applications. On GNOME, Quib offers to create them in GNOME's own
// keyboard settings.
class ShortcutsSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ShortcutsSection(QuibController& controller);

    // The line under the keys, as it reads for the user's desktop session.
    QString hint() const;
    // The switch that creates the keys in GNOME's settings; hidden elsewhere.
    SwitchRow* gnomeKeysRow() const { return gnomeKeys_; }
    // What that switch last did, in one line (empty before).
    QString gnomeKeysStatus() const;

signals:
    // Both keys are (or are no longer) in GNOME's settings, where they work.
    void gnomeKeysChanged(bool bothThere);

private:
    static QCoro::Task<> showSession(QPointer<ShortcutsSection> self);
    static QCoro::Task<> setGnomeKeys(QPointer<ShortcutsSection> self, bool on);
    void showGnomeState(const std::optional<GnomeShortcuts::State>& state);

    QLabel* hint_;
    SwitchRow* gnomeKeys_;
    QLabel* gnomeStatus_;
    GnomeShortcuts gnome_;
};

} // namespace quib
