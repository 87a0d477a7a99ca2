/*
 * Shows a running, failed or finished download by reading the controller's state. The constructor
 * builds the widgets for all three cases once, and refresh() then only changes texts, colours and
 * visibility. The buttons just call the controller; what the screen shows next follows from the
 * state found at the next refresh(). Being done takes precedence over an error everywhere: in the
 * face, in the line and in the parts shown.
 */
#include "app/screens/download_screen.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/formats.h"
#include "app/screens/orange_button.h"
#include "app/screens/progress_bar.h"
#include "app/screens/setup_shell.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quib {

namespace {
constexpr double kPillSize = 170;
} // namespace

DownloadScreen::DownloadScreen(QuibController& controller, QWidget* parent)
    : ControllerView(controller, parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(0);

    progressPart_ = new QWidget;
    auto* progress = new QVBoxLayout(progressPart_);
    progress->setContentsMargins(0, 18, 0, 0);
    progress->setSpacing(14);
    status_ = new QLabel;
    status_->setFont(Theme::font(16, 700));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    progress->addWidget(status_);
    bar_ = new ProgressBar;
    progress->addWidget(bar_);
    detail_ = new QLabel;
    detail_->setFont(Theme::font(13.5, 500));
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the figures line from the start, so the buttons below do not move when it comes.
    detail_->setText(QStringLiteral("0"));
    detail_->setMinimumHeight(detail_->sizeHint().height());
    detail_->clear();
    progress->addWidget(detail_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    // The spec is read at the click and not when the button is built, so a retry uses whatever the
    // controller holds by then. With no spec the click does nothing.
    retry_ = new OrangeButton(QStringLiteral("Reintentar"), [this] {
        if (c_.downloadSpec)
            fireAndForget(c_.startDownload(*c_.downloadSpec));
    });
    other_ = new OrangeButton(QStringLiteral("Elegir otro"), [this] { c_.leaveDownload(); }, true);
    cancel_ = new OrangeButton(QStringLiteral("Cancelar"), [this] { c_.cancelDownload(); }, true);
    buttons->addWidget(retry_);
    buttons->addWidget(other_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    progress->addLayout(buttons);
    column->addWidget(progressPart_);
    column->addStretch(1);

    continue_ = new OrangeButton(QStringLiteral("Continuar"), [this] { c_.afterDownload(); });
    column->addWidget(continue_, 0, Qt::AlignHCenter);

    // mood() and line() read only the controller, so they can be called here, before shell_ is
    // set.
    shell_ = new SetupShell(c_.window(), mood(), line(), body, kPillSize);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(shell_);
    // Has to come last: refresh() writes to the shell, the labels, the bar and the buttons without
    // checking that they exist.
    refresh();
}

QString DownloadScreen::line() const
{
    if (c_.downloadDone)
        return QStringLiteral("¡Listo! Ya tengo mi cerebro 🧠 Ahora vamos a terminar la configuración.");
    if (c_.downloadError)
        return QStringLiteral("Ups, la descarga falló.");
    return QStringLiteral("Descargando mi cerebro… ¡No cierres la app!");
}

Mood DownloadScreen::mood() const
{
    if (c_.downloadDone)
        return Mood::talking;
    // An "oops" face: a smile would say that all is well.
    return c_.downloadError ? Mood::shocked : Mood::loading;
}

// Safe to call repeatedly, since it derives everything from the controller and keeps no state of
// its own between calls.
void DownloadScreen::refresh()
{
    shell_->setMood(mood());
    shell_->setLine(line());
    const bool done = c_.downloadDone;
    // An error left over beside a finished download does not count as a failure.
    const bool failed = !done && c_.downloadError.has_value();
    progressPart_->setVisible(!done);
    continue_->setVisible(done);
    // The progress part is hidden by now, so its labels and buttons may keep their old contents.
    if (done)
        return;

    status_->setText(c_.downloadStatus);
    // A failure passes an explicit 0.0, an empty bar. An empty optional would mean an
    // indeterminate bar, which looks like work still going on.
    bar_->setFraction(failed ? std::optional<double>(0.0) : downloadFraction(c_.progress));
    // The colour is set in both branches because the same label carries the red error and the
    // muted figures; after a retry it has to turn back.
    QPalette pal = detail_->palette();
    if (failed) {
        detail_->setText(*c_.downloadError);
        pal.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kRed));
    } else {
        detail_->setText(c_.progress ? downloadStatusLine(*c_.progress) : QString());
        pal.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kMuted));
    }
    detail_->setPalette(pal);
    retry_->setVisible(failed);
    other_->setVisible(failed);
    cancel_->setVisible(!failed);
}

} // namespace quib
