/*
 * Lets the user enter, test and save the address, key and model of their own server. typed() and
 * typedKey() take a snapshot of the fields, which the model list, the connection check and the
 * save each work from. The network and key store calls are coroutines that hold a QPointer to the
 * form and stop if it has gone after a wait. A certificate the user accepts is kept as a
 * fingerprint together with its address, and is sent along only while the typed address still
 * means that server.
 */
#include "app/screens/server_form.h"

#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/confirm_dialog.h"
#include "app/screens/drop_down.h"
#include "app/screens/orange_button.h"
#include "app/screens/settings/settings_rows.h"
#include "app/screens/theme.h"
#include "app/services/engine/server_check.h"
#include "app/services/errors.h"
#include "app/services/secrets/secret_store.h"
#include "app/services/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quib {

namespace {

using settings_rows::textLabel;

QLabel* fieldLabel(const QString& text)
{
    return textLabel(text, 12.5, 600, true);
}

// "ab12cd…" as "AB:12:CD:…", the way certificate viewers show it.
QString groupedFingerprint(const QString& hex)
{
    // Takes two digits at a time, so "ab12cd" gives "AB:12:CD"; a single digit left over at the
    // end is dropped.
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        pairs << hex.mid(i, 2).toUpper();
    return pairs.join(QLatin1Char(':'));
}

// Compares base URLs and not the typed text, so two spellings that reduce to the same base URL
// count as one server. An empty first address matches nothing.
bool sameServer(const QString& a, const QString& b)
{
    return !a.isEmpty() && serverBaseUrl(a) == serverBaseUrl(b);
}

} // namespace

// Fills the fields from the saved settings, except for the key, which arrives later from the key
// store. The context field exists only in the settings, so code that reads context_ must allow for
// its absence.
ServerForm::ServerForm(QuibController& controller, Place place, QWidget* page, QWidget* parent)
    : QWidget(parent), c_(controller), page_(page)
{
    const OwnServer& saved = c_.settings.ownServer;
    fingerprint_ = saved.trustedFingerprint;
    fingerprintAddress_ = saved.address;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(fieldLabel(QStringLiteral("Dirección del servidor")));
    address_ = new QLineEdit(saved.address);
    address_->setFont(Theme::font(14, 500));
    address_->setPlaceholderText(QStringLiteral("http://192.168.1.20:8080"));
    // What the last check found was about the address as it was.
    connect(address_, &QLineEdit::textEdited, this, [this] { clearFindings(); });
    column->addWidget(address_);

    column->addWidget(fieldLabel(QStringLiteral("Clave (si tu servidor pide una)")));
    auto* keyRow = new QHBoxLayout;
    key_ = new QLineEdit;
    key_->setFont(Theme::font(14, 500));
    key_->setEchoMode(QLineEdit::Password);
    key_->setPlaceholderText(QStringLiteral("Sin clave"));
    // textEdited fires for the user's typing but not for setText, so filling in the stored key
    // doesn't count as typed.
    connect(key_, &QLineEdit::textEdited, this, [this] { keyTyped_ = true; });
    keyRow->addWidget(key_, 1);
    showKey_ = settings_rows::textButton(QStringLiteral("Mostrar"), [this] {
        const bool hidden = key_->echoMode() == QLineEdit::Password;
        key_->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        showKey_->setText(hidden ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar"));
    });
    keyRow->addWidget(showKey_);
    column->addLayout(keyRow);

    column->addWidget(fieldLabel(QStringLiteral("Modelo")));
    auto* modelRow = new QHBoxLayout;
    model_ = new DropDown;
    model_->setEditable(true);
    model_->setFont(Theme::font(14, 500));
    // Pressing Enter on a typed name must not add it to the list, which holds what the server
    // reported.
    model_->setInsertPolicy(QComboBox::NoInsert);
    model_->setMinimumContentsLength(18);
    model_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The saved model is also put in the list, so the drop-down isn't empty before the server has
    // been asked.
    if (!saved.model.isEmpty())
        model_->addItem(saved.model);
    model_->setEditText(saved.model);
    model_->lineEdit()->setPlaceholderText(QStringLiteral("Elige o escribe el modelo"));
    modelRow->addWidget(model_, 1);
    refresh_ = settings_rows::textButton(QStringLiteral("Actualizar lista"), [this] { fireAndForget(fetchModels()); });
    modelRow->addWidget(refresh_);
    column->addLayout(modelRow);

    if (place == Place::settings) {
        column->addWidget(fieldLabel(QStringLiteral("Contexto en tokens (si el servidor no lo dice)")));
        context_ = new QSpinBox;
        context_->setFont(Theme::font(14, 500));
        context_->setRange(512, 1 << 20);
        context_->setSingleStep(512);
        context_->setValue(saved.contextTokens);
        context_->setMaximumWidth(160);
        context_->setButtonSymbols(QAbstractSpinBox::NoButtons);
        column->addWidget(context_);
    }

    test_ = new OrangeButton(
        QStringLiteral("Probar conexión"), [this] { fireAndForget(runCheck()); }, true);
    OrangeButton::addLinedUp(*column, test_, Qt::AlignLeft);

    auto* lines = new QWidget;
    lines_ = new QVBoxLayout(lines);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(4);
    column->addWidget(lines);

    trustBox_ = new QWidget;
    auto* trustColumn = new QVBoxLayout(trustBox_);
    trustColumn->setContentsMargins(0, 0, 0, 0);
    trustText_ = textLabel(QString(), 13, 400);
    trustText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    trustColumn->addWidget(trustText_);
    trust_ = new OrangeButton(
        QStringLiteral("Confiar en este certificado"), [this] { trustCertificate(); }, true);
    OrangeButton::addLinedUp(*trustColumn, trust_, Qt::AlignLeft);
    trustBox_->hide();
    column->addWidget(trustBox_);

    status_ = textLabel(QString(), 13, 500);
    status_->hide();
    column->addWidget(status_);
    fileLine_ = textLabel(QStringLiteral("Tu clave se guarda en un archivo que solo tú puedes leer: no encontré "
                                         "ningún llavero del escritorio."),
                          12.5, 400, true);
    fileLine_->hide();
    column->addWidget(fileLine_);

    // Comes last because it writes to the key field and to the line about the key file, which must
    // exist by then.
    fireAndForget(loadKey());
}

// The fingerprint is added only when the address still leads to the server it was accepted for.
// Changing the address to another host thus drops the trust from the result, and typing the old
// one back restores it, since fingerprint_ itself is kept.
OwnServer ServerForm::typed() const
{
    OwnServer server;
    server.address = address_->text().trimmed();
    server.model = model_->currentText().trimmed();
    // Without the field, the saved value is passed through so that saving doesn't reset it.
    server.contextTokens = context_ ? context_->value() : c_.settings.ownServer.contextTokens;
    if (sameServer(server.address, fingerprintAddress_))
        server.trustedFingerprint = fingerprint_;
    return server;
}

QString ServerForm::typedKey() const
{
    return key_->text().trimmed();
}

// Reads the lines back from the labels, so each starts with its ✔ or ✘ mark.
QStringList ServerForm::checkLines() const
{
    QStringList out;
    for (int i = 0; i < lines_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(lines_->itemAt(i)->widget()))
            out << label->text();
    return out;
}

// Drops what the last check showed, including a certificate waiting for a decision, but not a
// fingerprint already accepted.
void ServerForm::clearFindings()
{
    showCheck({}, {});
    untrusted_.clear();
    trustBox_->hide();
    setStatus(QString(), false);
}

// An empty text hides the line, which is how callers clear it.
void ServerForm::setStatus(const QString& text, bool failure)
{
    status_->setText(text);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(failure ? Theme::kRed : Theme::kMuted).name()));
    status_->setVisible(!text.isEmpty());
}

void ServerForm::showKeptInFile()
{
    fileLine_->setVisible(c_.secrets().keptInFile());
}

// The user may start typing before the key store answers; keyTyped_ then keeps the stored key from
// overwriting the new one. With no key returned, the field is left as it is.
QCoro::Task<> ServerForm::loadKey()
{
    QPointer<ServerForm> alive(this);
    const std::optional<QString> key = co_await c_.secrets().readKey();
    if (!alive)
        co_return;
    if (key && !keyTyped_)
        key_->setText(*key);
    showKeptInFile();
}

// Asks the server for its models and opens the list if there are any. The button is disabled
// during the request and enabled again after success or failure; the early returns after a wait
// happen only when the form has gone.
QCoro::Task<> ServerForm::fetchModels()
{
    const OwnServer server = typed();
    if (serverBaseUrl(server.address).isEmpty()) {
        setStatus(QStringLiteral("Escribe la dirección de tu servidor con http:// o https:// delante."), true);
        co_return;
    }
    QPointer<ServerForm> alive(this);
    setStatus(QStringLiteral("Pidiendo la lista de modelos…"), false);
    refresh_->setEnabled(false);
    try {
        const QStringList models = co_await c_.serverProbe.listModels(server, typedKey());
        if (!alive)
            co_return;
        // Read after the wait, so it includes a name typed meanwhile, and before clear(), which
        // would lose it. A typed name stays even if the server doesn't list it; an empty field
        // takes the first model.
        const QString chosen = model_->currentText();
        model_->clear();
        model_->addItems(models);
        model_->setEditText(chosen.isEmpty() && !models.isEmpty() ? models.front() : chosen);
        if (models.isEmpty())
            setStatus(QStringLiteral("Tu servidor no da una lista de modelos: escribe el nombre del modelo."), false);
        else
            setStatus(QString(), false);
        if (!models.isEmpty())
            model_->showPopup();
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        reportFailure(u"servidor", error); // the detail goes to the log
        // The server's failures carry a sentence the user can act on.
        const auto* told = dynamic_cast<const QuibError*>(&error);
        // Other exceptions go through userMessageOf, so their raw text isn't shown to the user.
        setStatus(told ? told->message() : userMessageOf(error), true);
    }
    refresh_->setEnabled(true);
}

// Only one check runs at a time. busy_ stops a second call whatever its origin, as
// trustCertificate also starts checks, while the button loses its action for the duration.
QCoro::Task<> ServerForm::runCheck()
{
    if (busy_)
        co_return;
    const OwnServer server = typed();
    if (serverBaseUrl(server.address).isEmpty()) {
        setStatus(QStringLiteral("Escribe la dirección de tu servidor con http:// o https:// delante."), true);
        co_return;
    }
    QPointer<ServerForm> alive(this);
    busy_ = true;
    test_->setOnTap({});
    // The results of the previous check are removed first, so they can't be taken for those of the
    // running one.
    trustBox_->hide();
    showCheck({}, {});
    setStatus(QStringLiteral("Probando la conexión…"), false);
    const ServerCheck check = co_await c_.serverProbe.check(server, typedKey());
    if (!alive)
        co_return;
    busy_ = false;
    test_->setOnTap([this] { fireAndForget(runCheck()); });
    // Two parallel lists, with one flag per line, as showCheck expects.
    QStringList texts;
    std::vector<bool> ok;
    for (const ServerCheckLine& line : check.lines) {
        texts << line.text;
        ok.push_back(line.ok);
    }
    showCheck(texts, ok);
    const bool allOk = std::all_of(ok.begin(), ok.end(), [](bool b) { return b; });
    setStatus(allOk && !texts.isEmpty() ? QString()
                                        : QStringLiteral("La conexión no funciona del todo: mira lo que falla arriba."),
              !allOk);
    // Empty when the check reported no untrusted certificate; the box with the trust button then
    // stays hidden. Otherwise the fingerprint is shown so the user can compare it before
    // accepting.
    untrusted_ = check.untrustedFingerprint;
    if (!untrusted_.isEmpty()) {
        trustText_->setText(
            QStringLiteral("El certificado de %1 no es de confianza para este ordenador. Si es el "
                           "de tu servidor, puedes confiar en él. Su huella SHA-256 es:\n%2")
                .arg(check.host.isEmpty() ? server.address : check.host, groupedFingerprint(untrusted_)));
        trustBox_->show();
    }
}

// Replaces the lines shown; two empty lists just clear them. ok must have an entry for each line,
// as it is read by the same index.
void ServerForm::showCheck(const QStringList& lines, const std::vector<bool>& ok)
{
    settings_rows::clearRows(lines_);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool good = ok[size_t(i)];
        auto* label = textLabel((good ? QStringLiteral("✔ ") : QStringLiteral("✘ ")) + lines[i], 13, 500);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(good ? Theme::kGreen : Theme::kRed).name()));
        lines_->addWidget(label);
    }
}

// Moves the fingerprint from the pending to the accepted one and ties it to the address in the
// field. The pending one is cleared, so a second tap does nothing.
void ServerForm::trustCertificate()
{
    if (untrusted_.isEmpty())
        return;
    fingerprint_ = untrusted_;
    fingerprintAddress_ = address_->text().trimmed();
    untrusted_.clear();
    trustBox_->hide();
    // Kept with the address at once: the user chose to trust it, whether or not they save.
    c_.settings.update([&] {
        c_.settings.ownServer.address = fingerprintAddress_;
        c_.settings.ownServer.trustedFingerprint = fingerprint_;
    });
    // The new check picks up the accepted fingerprint through typed(), so both members must be set
    // before this call.
    fireAndForget(runCheck());
}

// Checks the address, then the model, and shows the first problem found. An address that would
// cross the internet unencrypted needs the user's consent before anything is stored. The callback
// runs only after store has succeeded, so it isn't called if a check fails or the user declines.
void ServerForm::save(std::function<void()> saved)
{
    const OwnServer server = typed();
    if (serverBaseUrl(server.address).isEmpty()) {
        setStatus(QStringLiteral("Escribe la dirección de tu servidor con http:// o https:// delante."), true);
        return;
    }
    if (server.model.isEmpty()) {
        setStatus(QStringLiteral("Elige o escribe el modelo que Quib debe usar en tu servidor."), true);
        return;
    }
    if (!crossesInternetUnencrypted(server.address)) {
        fireAndForget(store(std::move(saved)));
        return;
    }
    // Saving again while the warning exists must not open a second one.
    if (warning_)
        return;
    warning_ = new ConfirmDialog(
        QStringLiteral("¿Usar un servidor sin cifrar?"),
        QStringLiteral("La dirección empieza por http:// y no está en tu red local: tus peticiones y el texto de tu "
                       "pantalla cruzarían internet sin cifrar. Si tu servidor admite https://, úsalo."),
        QStringLiteral("Guardar igualmente"), page_);
    // The callback is copied into the connection because the answer comes after this method has
    // returned.
    connect(warning_, &ConfirmDialog::accepted, this, [this, saved] { fireAndForget(store(saved)); });
    warning_->open();
}

// The key is written first and the settings only after it was kept, so a failed write leaves the
// previous server settings in use.
QCoro::Task<> ServerForm::store(std::function<void()> saved)
{
    QPointer<ServerForm> alive(this);
    // Read when storing starts, so after the warning it is the fields as they are on acceptance.
    // What is typed while the key is being written isn't included.
    const OwnServer server = typed();
    const QString key = typedKey();
    setStatus(QStringLiteral("Guardando…"), false);
    const bool keyKept = co_await c_.secrets().writeKey(key);
    if (!alive)
        co_return;
    showKeptInFile();
    if (!keyKept) {
        setStatus(QStringLiteral("No pude guardar la clave. Mira si el llavero del escritorio está abierto y "
                                 "vuelve a intentarlo."),
                  true);
        co_return;
    }
    c_.settings.update([&] {
        c_.settings.ownServer = server;
        c_.settings.useOwnServer = true;
    });
    setStatus(QStringLiteral("Guardado: Quib usará tu servidor."), false);
    // Called last, after the settings are updated; nothing here uses the form once the callback
    // has run.
    if (saved)
        saved();
}

} // namespace quib
