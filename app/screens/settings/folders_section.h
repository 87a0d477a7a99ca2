#pragma once

#include "app/screens/settings/settings_section.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

class QVBoxLayout;

namespace quib {

class Settings;

// "Carpetas a las que puedo acceder": the folders the user chose, each removable, and a button
// that asks the host's folder picker for another.
class FoldersSection : public SettingsSection {
    Q_OBJECT

public:
    explicit FoldersSection(QuibController& controller);
    void refresh() override;

private:
    static QCoro::Task<> addFolder(Settings* settings);

    QVBoxLayout* rows_;
    std::optional<QStringList> shown_;
};

} // namespace quib
