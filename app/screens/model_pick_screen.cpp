/*
 * Keeps the choice in _sel and derives what the widgets show from it and from the controller. A
 * tap on a card goes through select(), which stores the spec and calls refresh(); refresh() then
 * rewrites the marks, tags and speed lines of the cards and the download label. The constructor
 * ends with the same refresh(), so no second path sets up the first display.
 */
#include "app/screens/model_pick_screen.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/formats.h"
#include "app/screens/model_card.h"
#include "app/screens/orange_button.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/setup_shell.h"
#include "app/services/settings.h"
#include "app/services/speed_advice.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quib {

namespace {
constexpr double kPillSize = 170;
}

ModelPickScreen::ModelPickScreen(QuibController& controller, QWidget* parent)
    : ControllerView(controller, parent), _sel(controller.recommended())
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    for (const ModelSpec& spec : catalog()) {
        // The three flags are placeholders that refresh() overwrites before the constructor
        // returns. The lambda holds its own copy of the spec, so a tap does not depend on the
        // loop's reference.
        auto* card = new ModelCard(spec, false, false, false, [this, spec] { select(spec); });
        cards->addWidget(card);
        cards_.push_back(card);
    }
    cards->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // The lambda reads _sel when tapped, not when built, so a new selection only needs a new label
    // here.
    download_ = new OrangeButton(downloadButtonLabel(_sel),
                                 [this] { fireAndForget(c_.startDownload(_sel)); }, false,
                                 Icon::download);
    column->addWidget(download_, 0, Qt::AlignHCenter);
    ownServer_ = settings_rows::textButton(QStringLiteral("Ya tengo un servidor"), [this] { c_.pickOwnServer(); });
    column->addWidget(ownServer_, 0, Qt::AlignHCenter);

    shell_ = new SetupShell(c_.window(), Mood::thinking, hardwareLine(c_.sysInfo, c_.recommended()),
                            body, kPillSize);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(shell_);
    // Has to come last: refresh() uses shell_, cards_ and download_.
    refresh();
}

void ModelPickScreen::select(const ModelSpec& spec)
{
    _sel = spec;
    refresh();
}

void ModelPickScreen::refresh()
{
    const ModelSpec recommended = c_.recommended();
    shell_->setMood(Mood::thinking);
    shell_->setLine(hardwareLine(c_.sysInfo, recommended));
    const auto& speeds = c_.settings.modelSpeeds;
    for (ModelCard* card : cards_) {
        const ModelSpec& spec = card->spec();
        // The estimate may be absent. Then isSlow() alone decides the tag below; with an estimate,
        // a value under kMinTokensPerSec also marks the card slow.
        const auto expected = expectedTokensPerSec(spec, speeds);
        card->setSelected(spec.id == _sel.id);
        card->setTags(spec.id == recommended.id,
                      isSlow(spec, c_.sysInfo) || (expected && *expected < kMinTokensPerSec));
        // Only a speed stored for this very model reaches the speed line; the estimate above
        // affects the tag alone. Without a stored speed, speedLine() gets nullopt.
        const auto measured = speeds.find(spec.id);
        card->setSpeedLine(speedLine(measured == speeds.end() ? std::nullopt : std::optional(*measured)));
    }
    download_->setLabel(downloadButtonLabel(_sel));
}

} // namespace quib
