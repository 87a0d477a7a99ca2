#include "app/app.h"

#include "app/components/quib_pill.h"
#include "app/controller/quib_controller.h"
#include "app/screens/overlay_view.h"
#include "app/screens/settings_view.h"
#include "app/screens/setup_flow.h"
#include "app/screens/theme.h"

#include <QVBoxLayout>

namespace quib {

namespace {

// Quib alone, loading, while the app starts.
class BootView : public ControllerView {
public:
    explicit BootView(QuibController& controller) : ControllerView(controller)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* centre = new QVBoxLayout(this);
        auto* pill = new QuibPill(Mood::loading, 150);
        pill->setHeadroom(QuibPill::fullHeadroom(150));
        pill->setSideRoom(QuibPill::fullSideRoom(150));
        centre->addWidget(pill, 0, Qt::AlignCenter);
    }
    void refresh() override {}
};

} // namespace

QuibApp::QuibApp(QuibController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    setWindowTitle(QStringLiteral("Velmora Quib"));
    // The toolkit's own texts; every text of the app is its own Spanish literal.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAttribute(Qt::WA_TranslucentBackground);
    Theme::apply(*this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSizeConstraint(QLayout::SetNoConstraint);
    view_ = viewFor(controller_);
    rebuild();
    connect(&controller_, &QuibController::changed, this, &QuibApp::rebuild);
}

QuibApp::View QuibApp::viewFor(const QuibController& controller)
{
    switch (controller.phase) {
    case Phase::boot:
        return View::boot;
    case Phase::ready:
        return controller.settingsOpen ? View::settings : View::overlay;
    default:
        return View::setup;
    }
}

void QuibApp::rebuild()
{
    const View wanted = viewFor(controller_);
    if (current_ && wanted == view_) {
        current_->refresh();
        return;
    }
    if (current_) {
        // The tap that led here may still be running inside the old view.
        current_->hide();
        current_->deleteLater();
    }
    view_ = wanted;
    // The loading view is drawn by hand: the first frame does not wait for the style sheet.
    if (wanted != View::boot && styleSheet().isEmpty())
        Theme::applyControlStyles(*this);
    switch (wanted) {
    case View::boot:
        current_ = new BootView(controller_);
        break;
    case View::setup:
        current_ = new SetupFlow(controller_);
        break;
    case View::overlay:
        current_ = new OverlayView(controller_);
        break;
    case View::settings:
        current_ = new SettingsView(controller_);
        break;
    }
    layout()->addWidget(current_);
}

} // namespace quib
