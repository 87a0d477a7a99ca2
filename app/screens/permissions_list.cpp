/*
 * Builds one row per permission and keeps it in step with the status the host reports. Polling and
 * requests run as static coroutines that hold a QPointer to the list, so they can outlive it and
 * check it after a wait before touching it. Their answers land in statuses_ and refused_, from
 * which showStatuses and showExplanations redraw the rows. A request ends by starting a new poll,
 * so a row turns granted through the polled status and not through the request's own answer.
 */
#include "app/screens/permissions_list.h"

#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/services/native.h"
#include "app/screens/orange_button.h"
#include "app/screens/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quib {

namespace {

constexpr Millis kRefreshEvery{1000};
constexpr Millis kAskAllGap{600};
const QString kGranted = QStringLiteral("granted");
// The desktop has nothing of the kind: nothing to ask for.
const QString kUnavailable = QStringLiteral("unavailable");
// Applications publishing what they show: a row only where the desktop has it switched off.
const QString kAppAccessibility = QStringLiteral("appAccessibility");

// A white rounded row with the permission's icon in a tinted circle at its left.
class PermRow : public QWidget {
public:
    PermRow(const PermissionsList::Perm& perm, QWidget* parent = nullptr)
        : QWidget(parent), icon_(perm.icon)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setMinimumHeight(68);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::orange(0.10), 1));
        p.setBrush(Qt::white);
        // Half a pixel in on each side, so the 1 px outline, which is centred on the path, stays
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        // Centred vertically: in a row 68 high the circle starts at y = 14. The 10 px taken off
        // each side below leaves a 20 x 20 icon.
        const QRectF badge(14, (height() - 40) / 2.0, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::orange(0.12));
        p.drawEllipse(badge);
        Icons::paint(p, icon_, badge.adjusted(10, 10, -10, -10), QColor::fromRgba(Theme::kDarkOrange));
    }

private:
    Icon icon_;
};

// The green check of a granted permission.
class GrantedMark : public QWidget {
public:
    explicit GrantedMark(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedSize(30, 30);
        setToolTip(QStringLiteral("Concedido"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Icons::paint(p, Icon::checkCircle, QRectF(rect()), QColor::fromRgba(Theme::kGreen));
    }
};

} // namespace

const std::vector<PermissionsList::Perm>& PermissionsList::perms()
{
    static const std::vector<Perm> table = {
        {QStringLiteral("microphone"), QStringLiteral("Micrófono"),
         QStringLiteral("Para poder escucharte"), Icon::mic},
        {QStringLiteral("speech"), QStringLiteral("Reconocimiento de voz"),
         QStringLiteral("Para entender lo que dices (en tu ordenador si es posible)"), Icon::voice},
        {QStringLiteral("screen"), QStringLiteral("Grabación de pantalla"),
         QStringLiteral("Para ver y leer lo que hay en tu pantalla"), Icon::desktop},
        {QStringLiteral("accessibility"), QStringLiteral("Accesibilidad"),
         QStringLiteral("Para hacer clic y escribir cuando tú me lo pidas"), Icon::touch},
        {kAppAccessibility, QStringLiteral("Accesibilidad de las aplicaciones"),
         QStringLiteral("Para leer y pulsar lo que muestran las aplicaciones sin tener que mirar la pantalla. "
                        "Las ventanas de Qt y Firefox que ya están abiertas lo verán cuando las vuelvas a abrir"),
         Icon::touch},
    };
    return table;
}

PermissionsList::PermissionsList(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    allowAll_ = new OrangeButton(QStringLiteral("Permitir todos"),
                                 [this] { fireAndForget(askAll()); }, false, Icon::doneAll);
    OrangeButton::addLinedUp(*column, allowAll_, Qt::AlignLeft);

    for (const Perm& perm : perms()) {
        auto* row = new PermRow(perm);
        auto* line = new QHBoxLayout(row);
        // The icon's circle ends at x = 54 (14 + 40), so a left margin of 66 leaves 12 px before
        // the texts.
        line->setContentsMargins(66, 8, 10, 8);
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch(1);
        auto* title = new QLabel(perm.title);
        title->setFont(Theme::font(15, 700));
        auto* explanation = new QLabel(perm.explanation);
        explanation->setFont(Theme::font(12.5, 400));
        explanation->setWordWrap(true);
        QPalette muted = explanation->palette();
        muted.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kMuted));
        explanation->setPalette(muted);
        texts->addWidget(title);
        texts->addWidget(explanation);
        texts->addStretch(1);
        line->addLayout(texts, 1);
        auto* check = new GrantedMark;
        // The kind is captured by value, as the button's action runs long after this loop.
        auto* allow = new OrangeButton(QStringLiteral("Permitir"),
                                       [this, kind = perm.kind] { fireAndForget(ask(kind)); });
        line->addWidget(check, 0, Qt::AlignVCenter);
        line->addWidget(allow, 0, Qt::AlignVCenter);
        column->addWidget(row);
        rows_.push_back({row, check, allow, explanation});
    }
    showStatuses();
    fireAndForget(showSession(QPointer(this)));
}

// An empty result means that no desktop dialog is expected for this kind. Callers use that as the
// test for whether a refusal is recorded and whether the explanation is extended.
QString PermissionsList::desktopDialog(const QString& kind)
{
    if (kind == QLatin1String("screen"))
        return QStringLiteral("Al pulsar «Permitir», tu escritorio te preguntará si Quib puede hacer capturas de la pantalla.");
    if (kind == QLatin1String("accessibility"))
        return QStringLiteral("Al pulsar «Permitir», tu escritorio te preguntará si Quib puede controlar el teclado "
                              "y el ratón (control remoto). Solo lo pregunta una vez.");
    return QString();
}

QStringList PermissionsList::explanations() const
{
    QStringList texts;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (offered(perms()[i].kind))
            texts << rows_[i].explanation->text();
    return texts;
}

QString PermissionsList::refusedByDesktop()
{
    return QStringLiteral("Tu escritorio no lo ha permitido o no sabe preguntarlo. Pulsa «Permitir» para "
                          "intentarlo otra vez.");
}

// Without an answer, or outside Wayland, wayland_ stays false and the explanations keep the
// table's text.
QCoro::Task<> PermissionsList::showSession(QPointer<PermissionsList> self)
{
    const std::optional<DesktopSession> session = co_await Native::desktopSession();
    if (!self || !session || !session->wayland)
        co_return;
    self->wayland_ = true;
    self->showExplanations();
}

// Rebuilds each label from the table's text instead of adding to what it shows, so repeated calls
// don't pile up sentences. Kinds without a dialog are skipped and keep the text and colour given
// by the constructor. A recorded refusal stops counting as soon as the polled status is "granted",
// even while the kind is still in refused_.
void PermissionsList::showExplanations()
{
    const auto& table = perms();
    for (size_t i = 0; i < table.size(); ++i) {
        const QString dialog = wayland_ ? desktopDialog(table[i].kind) : QString();
        if (dialog.isEmpty())
            continue;
        // The desktop said no (or has nobody to ask): say so where the user looks, not only in the log.
        const bool refused = refused_.contains(table[i].kind) && statuses_.value(table[i].kind) != kGranted;
        QLabel* label = rows_[i].explanation;
        label->setText(table[i].explanation + QStringLiteral(". ") + (refused ? refusedByDesktop() : dialog));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgba(refused ? Theme::kDarkOrange : Theme::kMuted));
        label->setPalette(palette);
    }
}

// Defined here because the header only forward-declares TimerHandle, and destroying the unique_ptr
// needs the complete type.
PermissionsList::~PermissionsList() = default;

// The first show polls at once, so the user need not wait a second for the first tick, and starts
// the timer. Later shows find timer_ set and return; hiding the list doesn't stop the polling.
void PermissionsList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (timer_)
        return;
    fireAndForget(refreshStatuses());
    timer_ = clock_.periodic(kRefreshEvery, [this] { fireAndForget(refreshStatuses()); });
}

// A kind with no status yet reads as an empty string, which is not "unavailable", so its row is
// offered until the host says otherwise. The applications' row works the other way round and stays
// hidden until showStatuses has seen it switched off.
bool PermissionsList::offered(const QString& kind) const
{
    if (kind == kAppAccessibility) // once shown switched off, it stays to show it took
        return appAccessibilityOffered_;
    return statuses_.value(kind) != kUnavailable;
}

// Sets appAccessibilityOffered_ before asking offered(), which reads it. The flag is never
// cleared: when the status goes from "notDetermined" to "granted", the row stays and swaps its
// button for the check.
void PermissionsList::showStatuses()
{
    const auto& table = perms();
    const QString trees = statuses_.value(kAppAccessibility);
    if (trees == QLatin1String("notDetermined"))
        appAccessibilityOffered_ = true;
    for (size_t i = 0; i < table.size(); ++i) {
        const bool granted = statuses_.value(table[i].kind) == kGranted;
        rows_[i].row->setVisible(offered(table[i].kind));
        rows_[i].check->setVisible(granted);
        rows_[i].allow->setVisible(!granted);
    }
    bool anyMissing = false;
    for (auto it = statuses_.cbegin(); it != statuses_.cend(); ++it)
        anyMissing = anyMissing || (it.value() != kGranted && offered(it.key()));
    allowAll_->setVisible(anyMissing);
    showExplanations();
}

// Not a coroutine itself: it hands a QPointer to the static one, whose frame then doesn't depend
// on this object. ask and askAll do the same.
QCoro::Task<> PermissionsList::refreshStatuses()
{
    return refreshFor(QPointer(this));
}

QCoro::Task<> PermissionsList::ask(QString kind)
{
    return askFor(QPointer(this), std::move(kind));
}

QCoro::Task<> PermissionsList::askAll()
{
    return askAllFor(QPointer(this), &clock_);
}

// Asks one kind at a time. The list may be destroyed during any of the waits, so self is checked
// after each answer and before it is used.
QCoro::Task<> PermissionsList::refreshFor(QPointer<PermissionsList> self)
{
    for (const Perm& perm : perms()) {
        const QString status = co_await Native::permission(perm.kind);
        if (!self)
            co_return;
        // The contains test matters for an empty first status: value() also returns an empty
        // string for a missing key, so comparing alone would never record it.
        if (self->statuses_.value(perm.kind) != status || !self->statuses_.contains(perm.kind)) {
            self->statuses_[perm.kind] = status;
            self->showStatuses();
        }
    }
}

// The refusal is noted before the settings page is opened, so the row already explains itself when
// the user comes back. The kind is taken by value because it is used again after the waits.
QCoro::Task<> PermissionsList::askFor(QPointer<PermissionsList> self, QString kind)
{
    const QString answer = co_await Native::requestPermission(kind);
    if (self && self->wayland_ && !desktopDialog(kind).isEmpty()) {
        if (answer == kGranted)
            self->refused_.remove(kind);
        else
            self->refused_.insert(kind);
        self->showExplanations();
    }
    // Screen and accessibility lead to the settings after any answer but "granted"; the other
    // kinds only after "denied". A microphone request answered "notDetermined" therefore opens
    // nothing.
    const bool viaSettings = kind == QLatin1String("screen") || kind == QLatin1String("accessibility")
        || answer == QLatin1String("denied");
    if (answer != kGranted && viaSettings)
        co_await Native::openSettings(kind);
    if (self)
        fireAndForget(self->refreshStatuses());
}

// The clock is passed apart from self because the pause after a request runs even if the list went
// away meanwhile; it must outlive this coroutine. Status and offer are read again on each turn, so
// a permission granted during an earlier request is skipped.
QCoro::Task<> PermissionsList::askAllFor(QPointer<PermissionsList> self, Clock* clock)
{
    for (const Perm& perm : perms()) {
        if (!self)
            co_return;
        if (self->statuses_.value(perm.kind) == kGranted || !self->offered(perm.kind))
            continue;
        co_await askFor(self, perm.kind);
        co_await clock->sleep(kAskAllGap);
    }
}

} // namespace quib
