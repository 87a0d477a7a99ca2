#pragma once

#include "app/screens/settings/settings_section.h"

#include <QStringList>

#include <optional>

class QVBoxLayout;

namespace quib {

// "Memoria": the facts Quib remembers about the user, each removable.
class MemorySection : public SettingsSection {
    Q_OBJECT

public:
    explicit MemorySection(QuibController& controller);
    void refresh() override;

private:
    QVBoxLayout* rows_;
    std::optional<QStringList> shown_;
};

} // namespace quib
