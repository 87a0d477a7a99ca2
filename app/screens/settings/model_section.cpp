/*
 * Shows which model is in use, how fast it runs on this computer, and a button for every other
 * model in the catalog. The constructor makes empty widgets, and refresh() fills them from the
 * controller's settings and its measuring and failure state. Taps start controller coroutines,
 * whose outcome becomes visible at a later refresh().
 */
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
#include "app/services/speed_advice.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quib {

ModelSection::ModelSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Modelo de IA"), controller),
      current_(settings_rows::textLabel(QString(), 15, 700)),
      speed_(settings_rows::textLabel(QString(), 12.5, 400, true)),
      measure_(new OrangeButton(QStringLiteral("Medir la velocidad"), {}, true))
{
    body()->addWidget(current_);
    body()->addWidget(speed_);
    OrangeButton::addLinedUp(*body(), measure_, Qt::AlignLeft);
    auto* others = new QWidget;
    others_ = new WrapLayout(others, 0, -8);
    // Its buttons line up with the text by their pills.
    OverhangItem::add(*body(), others, QMargins(OrangeButton::kSideMargin, 0, OrangeButton::kSideMargin, 0));
}

void ModelSection::refresh()
{
    // The model of this computer's engine: nothing to show or measure while the server thinks.
    setVisible(!c_.settings.useOwnServer);
    const std::optional<ModelSpec> model = modelById(c_.settings.modelId);
    const auto measured = c_.settings.modelSpeeds.find(c_.settings.modelId);
    QString speed;
    // The order decides which message wins: a measurement in progress hides an earlier failure,
    // and a failure hides a speed stored before it.
    if (c_.measuringSpeed) {
        speed = QStringLiteral("Midiendo la velocidad de tu equipo…");
    } else if (c_.speedFailure) {
        speed = QStringLiteral("No pude medir la velocidad. Inténtalo otra vez en un rato.");
    } else if (measured != c_.settings.modelSpeeds.end()) {
        speed = speedLine(*measured);
        speed[0] = speed[0].toUpper();
        speed += QLatin1Char('.');
        // Without a known model the empty ModelSpec only fills the variable; the test of model
        // below keeps its id from being compared.
        const ModelSpec lighter = model ? lighterWhenSlow(*model, c_.settings.modelSpeeds) : ModelSpec{};
        if (model && lighter.id != model->id)
            speed += QStringLiteral(" Va lento aquí: te recomiendo %1.").arg(lighter.name);
    } else {
        speed = QStringLiteral("Aún no he medido lo rápido que va en tu equipo.");
    }
    speed_->setText(speed);
    speed_->setVisible(model.has_value());
    measure_->setVisible(model.has_value());
    // While a measurement runs or Quib is thinking the button gets an empty handler, so a tap
    // cannot start another measurement.
    measure_->setOnTap(c_.measuringSpeed || c_.thinking ? std::function<void()>()
                                                       : [this] { fireAndForget(c_.measureSpeed()); });

    // The name and the buttons are rebuilt just when the model id differs from the one last shown.
    // shown_ starts without a value, which differs even from an empty id, so the first pass builds
    // them.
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
