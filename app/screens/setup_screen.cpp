/*
 * Lays out the name field, the permissions list and the start button inside a SetupShell. The
 * button's action follows the field: nameChanged() installs or removes it on each edit, and a tap
 * passes the name to finishSetup().
 */
#include "app/screens/setup_screen.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/orange_button.h"
#include "app/screens/permissions_list.h"
#include "app/screens/setup_shell.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quib {

namespace {
constexpr double kPillSize = 110;
// Shared by the constructor and refresh(), so a refresh sets the same text again and the bubble's
// entrance isn't replayed.
const QString kLine = QStringLiteral("Es la hora de terminar la configuración. ¿Cómo te llamas?");
} // namespace

SetupScreen::SetupScreen(QuibController& controller, QWidget* parent)
    : ControllerView(controller, parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);

    _name = new QLineEdit(c_.settings.name);
    _name->setObjectName(QStringLiteral("pillField"));
    _name->setPlaceholderText(QStringLiteral("Tu nombre"));
    _name->setFont(Theme::font(16, 600));
    _name->setFixedHeight(48);
    // The 24 px radius is half the fixed height of 48, which makes the ends full half circles.
    // Change the two together.
    _name->setStyleSheet(QStringLiteral(
        "QLineEdit#pillField { border: none; border-radius: 24px; padding: 0 20px; background: white; }"));
    connect(_name, &QLineEdit::textChanged, this, &SetupScreen::nameChanged);
    column->addWidget(_name);

    auto* heading = new QLabel(QStringLiteral("Permisos (puedes darlos ahora o más tarde)"));
    heading->setFont(Theme::font(14, 700));
    heading->setContentsMargins(4, 6, 0, 0);
    column->addWidget(heading);

    permissions_ = new PermissionsList(c_.clock());
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(permissions_);
    column->addWidget(scroll, 1);

    // Starts without an action; nameChanged() decides whether it gets one.
    start_ = new OrangeButton(QStringLiteral("Empezar"), {}, false, Icon::rocket);
    column->addWidget(start_, 0, Qt::AlignHCenter);

    shell_ = new SetupShell(c_.window(), Mood::talking, kLine, body, kPillSize);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(shell_);
    // The stored name was set before the signal was connected, so the button has to be brought in
    // line once by hand. This must follow the creation of start_.
    nameChanged();
}

void SetupScreen::nameChanged()
{
    // A name of spaces only counts as blank: "   " trims to nothing and the action is removed.
    if (_name->text().trimmed().isEmpty())
        start_->setOnTap({});
    else
        start_->setOnTap([this] { fireAndForget(c_.finishSetup(_name->text())); });
}

// Leaves the name field alone, so a controller update can't overwrite what the user is typing.
void SetupScreen::refresh()
{
    shell_->setMood(Mood::talking);
    shell_->setLine(kLine);
}

} // namespace quib
