#pragma once

#include "app/screens/settings/settings_section.h"
#include "app/services/consent_ledger.h"

#include <optional>

class QVBoxLayout;

namespace quib {

// "Apps que he podido controlar": the standing consent answers, one row per application and
// verb in the order they were given, each of which can be forgotten.
class ConsentsSection : public SettingsSection {
    Q_OBJECT

public:
    explicit ConsentsSection(QuibController& controller);
    void refresh() override;

private:
    QVBoxLayout* rows_;
    std::optional<ConsentLedger> shown_;
};

} // namespace quib
