#pragma once

#include "app/screens/settings/settings_section.h"

#include <QMap>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace quib {

// "Apps que he podido controlar": the standing consent answers, each of which can be forgotten.
class ConsentsSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ConsentsSection(QuibController& controller);
    void refresh() override;

private:
    QVBoxLayout* rows_;
    std::optional<QMap<QString, QString>> shown_;
};

} // namespace quib
