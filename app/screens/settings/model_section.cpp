#include "app/screens/settings/model_section.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/formats.h"
#include "app/screens/orange_button.h"
#include "app/screens/overhang_item.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/wrap_layout.h"
#include "app/services/catalog.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

ModelSection::ModelSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Modelo de IA"), controller),
      current_(settings_rows::textLabel(QString(), 15, 700))
{
    body()->addWidget(current_);
    auto* others = new QWidget;
    others_ = new WrapLayout(others, 0, -8);
    // Its buttons line up with the text by their pills.
    OverhangItem::add(*body(), others, QMargins(OrangeButton::kSideMargin, 0, OrangeButton::kSideMargin, 0));
}

void ModelSection::refresh()
{
    if (shown_ == c_.settings.modelId)
        return;
    shown_ = c_.settings.modelId;
    const std::optional<ModelSpec> current = modelById(c_.settings.modelId);
    current_->setText(current ? modelSummary(*current) : QStringLiteral("Sin modelo"));
    settings_rows::clearRows(others_);
    for (const ModelSpec& spec : catalog()) {
        if (current && spec.id == current->id)
            continue;
        others_->addWidget(
            new OrangeButton(spec.name, [this, spec] { fireAndForget(c_.changeModel(spec)); }, true));
    }
}

} // namespace quib
