#pragma once

#include "app/screens/settings/settings_section.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;

namespace quib {

// "Atajos": the two global hot keys and what they do, and how to have them where the desktop
// does not give them to applications.
class ShortcutsSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ShortcutsSection(QuibController& controller);

    // The line under the keys, as it reads for the user's desktop session.
    QString hint() const;

private:
    static QCoro::Task<> showSession(QPointer<ShortcutsSection> self);

    QLabel* hint_;
};

} // namespace quib
