#include "app/screens/settings_view.h"

#include "app/components/quib_pill.h"
#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/confirm_dialog.h"
#include "app/screens/formats.h"
#include "app/screens/gesture_detector_drag.h"
#include "app/screens/orange_button.h"
#include "app/screens/peach_card.h"
#include "app/screens/permissions_list.h"
#include "app/screens/round_icon_button.h"
#include "app/screens/section_card.h"
#include "app/screens/switch_row.h"
#include "app/screens/theme.h"
#include "app/screens/wrap_layout.h"
#include "app/services/catalog.h"
#include "app/services/native.h"
#include "app/services/settings.h"
#include "app/services/tts/tts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quib {

namespace {

constexpr int kRateScale = 1000;     // the rate slider works in thousandths
constexpr int kPitchStep = 50;

QLabel* textLabel(const QString& text, double px = 14, int weight = 400, bool muted = false)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(Theme::font(px, weight));
    if (muted) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kMuted));
        label->setPalette(pal);
    }
    return label;
}

QPushButton* textButton(const QString& label, std::function<void()> onTap)
{
    auto* button = new QPushButton(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(14, 700));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #C84600; background: transparent; border: none; border-radius: 14px;"
        "  padding: 6px 12px; }"
        "QPushButton:hover { background: rgba(255,107,0,0.10); }"));
    QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

QSlider* slider(int min, int max)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(min, max);
    s->setPageStep(1);
    s->setCursor(Qt::PointingHandCursor);
    return s;
}

// A path or fact on a row of its own, with a button that removes it.
QWidget* removableRow(std::optional<Icon> icon, const QString& text, std::function<void()> onRemove)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    if (icon) {
        auto* mark = new QLabel;
        mark->setFixedSize(22, 22);
        QPixmap pm(QSize(22, 22) * mark->devicePixelRatioF());
        pm.setDevicePixelRatio(mark->devicePixelRatioF());
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        Icons::paint(p, *icon, QRectF(0, 0, 22, 22), Theme::orange());
        p.end();
        mark->setPixmap(pm);
        line->addWidget(mark);
    }
    auto* label = textLabel(text, 14, 500);
    if (icon) {
        // Long paths are cut with an ellipsis.
        label->setWordWrap(false);
        label->setMinimumWidth(40);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setToolTip(text);
        label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideMiddle, 440));
    }
    line->addWidget(label, 1);
    line->addWidget(new RoundIconButton(Icon::close, 28, QStringLiteral("Quitar"), std::move(onRemove)));
    return row;
}

} // namespace

SettingsView::SettingsView(QuibController& controller, QWidget* parent)
    : ControllerView(controller, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* card = new PeachCard;
    fill->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(PeachCard::kInset, PeachCard::kInset, PeachCard::kInset + 4,
                               PeachCard::kInset + 10);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildPage());
    column->addWidget(scroll, 1);

    connect(&c_.settings, &Settings::changed, this, &SettingsView::refresh);
    refresh();
}

QWidget* SettingsView::buildHeader()
{
    auto* header = new GestureDetectorDrag(c_.window());
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 10, 14, 8);
    row->setSpacing(12);
    auto* pill = new QuibPill(Mood::idle, 70);
    row->addWidget(pill);
    auto* title = new QLabel(QStringLiteral("Ajustes"));
    title->setFont(Theme::font(28, 900));
    row->addWidget(title, 1);
    row->addWidget(new OrangeButton(QStringLiteral("Listo"), [this] { fireAndForget(c_.closeSettings()); }));
    return header;
}

QWidget* SettingsView::buildPage()
{
    auto* page = new QWidget;
    sections_ = new QVBoxLayout(page);
    sections_->setContentsMargins(18, 4, 14, 12);
    sections_->setSpacing(14);
    Settings& s = c_.settings;

    // 1. Tú
    auto* you = new SectionCard(QStringLiteral("Tú"));
    you->body()->addWidget(textLabel(QStringLiteral("Tu nombre"), 12.5, 600, true));
    _name = new QLineEdit(s.name);
    _name->setFont(Theme::font(15, 500));
    connect(_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { write([&] { c_.settings.name = text.trimmed(); }); });
    you->body()->addWidget(_name);
    sections_->addWidget(you);

    // 2. Escucha
    auto* listening = new SectionCard(QStringLiteral("Escucha"));
    listen_ = new SwitchRow(QStringLiteral("Escucharme"), QStringLiteral("Quib te escucha mientras está despierto"),
                            [this](bool on) { write([&] { c_.settings.listen = on; }); });
    wander_ = new SwitchRow(QStringLiteral("Pasear por la pantalla"),
                            QStringLiteral("De vez en cuando se da un paseíto cuando está tranquilo"),
                            [this](bool on) { write([&] { c_.settings.wander = on; }); });
    listening->body()->addWidget(listen_);
    listening->body()->addWidget(wander_);
    idleLabel_ = textLabel(QString(), 14, 600);
    listening->body()->addWidget(idleLabel_);
    idleSlider_ = slider(0, kIdleSliderSteps);
    connect(idleSlider_, &QSlider::valueChanged, this, [this](int position) {
        const int sec = idleFromSlider(idleSliderPositionValue(position));
        write([&] { c_.settings.idleSleepSec = sec; });
    });
    listening->body()->addWidget(idleSlider_);
    listening->body()->addWidget(textLabel(
        QStringLiteral("Para despertarlo: tócalo o pulsa ⌘⇧O. Para apagarlo del todo (y que no gaste nada): ⌥⌘O."),
        12.5, 400, true));
    sections_->addWidget(listening);

    // 3. Voz
    auto* voice = new SectionCard(QStringLiteral("Voz"));
    speak_ = new SwitchRow(QStringLiteral("Que me responda hablando"), QString(),
                           [this](bool on) { write([&] { c_.settings.speak = on; }); });
    voice->body()->addWidget(speak_);
    voiceBox_ = new QComboBox;
    voiceBox_->setFont(Theme::font(14, 500));
    voiceBox_->setPlaceholderText(QStringLiteral("Elige una voz"));
    voiceBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    voiceBox_->setMinimumContentsLength(20);
    voiceBox_->setCursor(Qt::PointingHandCursor);
    voiceBox_->hide();
    connect(voiceBox_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= int(voicesShown_.size()))
            return;
        const Voice chosen = voicesShown_[size_t(index)];
        write([&] {
            c_.settings.voiceName = chosen.name;
            c_.settings.voiceLocale = chosen.locale;
        });
    });
    voice->body()->addWidget(voiceBox_);
    voice->body()->addWidget(textLabel(QStringLiteral("Velocidad"), 14, 600));
    rateSlider_ = slider(3 * kRateScale / 10, 7 * kRateScale / 10);
    connect(rateSlider_, &QSlider::valueChanged, this, [this](int v) {
        write([&] { c_.settings.speechRate = double(v) / kRateScale; });
    });
    voice->body()->addWidget(rateSlider_);
    voice->body()->addWidget(textLabel(QStringLiteral("Tono de Quib (más agudo →)"), 14, 600));
    pitchSlider_ = slider(0, 1200 / kPitchStep);
    connect(pitchSlider_, &QSlider::valueChanged, this, [this](int step) {
        write([&] { c_.settings.voiceCents = step * kPitchStep; });
    });
    voice->body()->addWidget(pitchSlider_);
    voice->body()->addWidget(new OrangeButton(QStringLiteral("Probar voz"),
                                              [this] { fireAndForget(tryVoice(&c_)); }, true,
                                              Icon::volumeUp));
    voice->body()->addWidget(textLabel(
        QStringLiteral("Tip: en Ajustes del Sistema > Accesibilidad > Contenido hablado puedes "
                       "descargar voces mejoradas y aparecerán aquí."),
        12.5, 400, true));
    sections_->addWidget(voice);

    // 4. Modelo de IA
    auto* model = new SectionCard(QStringLiteral("Modelo de IA"));
    modelLabel_ = textLabel(QString(), 15, 700);
    model->body()->addWidget(modelLabel_);
    auto* others = new QWidget;
    modelButtons_ = new WrapLayout(others, 0, -8);
    model->body()->addWidget(others);
    sections_->addWidget(model);

    // 5. Carpetas
    auto* folders = new SectionCard(QStringLiteral("Carpetas a las que puedo acceder"));
    folderRows_ = new QVBoxLayout;
    folderRows_->setSpacing(6);
    folders->body()->addLayout(folderRows_);
    folders->body()->addWidget(new OrangeButton(QStringLiteral("Añadir carpeta"),
                                                [this] { fireAndForget(addFolder(&c_.settings)); },
                                                true, Icon::add));
    sections_->addWidget(folders);

    // 6. Apps que he podido controlar
    auto* apps = new SectionCard(QStringLiteral("Apps que he podido controlar"));
    consentRows_ = new QVBoxLayout;
    consentRows_->setSpacing(6);
    apps->body()->addLayout(consentRows_);
    sections_->addWidget(apps);

    // 7. Memoria
    auto* memory = new SectionCard(QStringLiteral("Memoria"));
    memoryRows_ = new QVBoxLayout;
    memoryRows_->setSpacing(6);
    memory->body()->addLayout(memoryRows_);
    sections_->addWidget(memory);

    // 8. Permisos del sistema
    auto* perms = new SectionCard(QStringLiteral("Permisos del sistema"));
    permissions_ = new PermissionsList(c_.clock());
    perms->body()->addWidget(permissions_);
    sections_->addWidget(perms);

    // 9. Atajos
    auto* keys = new SectionCard(QStringLiteral("Atajos"));
    keys->body()->addWidget(textLabel(QStringLiteral("⌘⇧O   Despertarme / empezar a escuchar\n"
                                                     "⌥⌘O   Encender o apagar a Quib del todo"),
                                      14, 500));
    sections_->addWidget(keys);

    // 10. Legal y privacidad
    auto* legal = new SectionCard(QStringLiteral("Legal y privacidad"));
    auto* links = new QWidget;
    auto* wrap = new WrapLayout(links, 0, -8);
    const struct {
        const char* label;
        const char* path;
    } pages[] = {{"Política de privacidad", "/privacidad.html"},
                 {"Términos de uso", "/terminos.html"},
                 {"Aviso legal", "/aviso-legal.html"},
                 {"Cookies", "/cookies.html"},
                 {"Licencias y descargas", "/licencias.html"}};
    for (const auto& page : pages) {
        const QString path = QString::fromUtf8(page.path);
        wrap->addWidget(new OrangeButton(QString::fromUtf8(page.label),
                                         [this, path] { c_.openWeb(path); }, true));
    }
    legal->body()->addWidget(links);
    sections_->addWidget(legal);

    // 11. Zona delicada
    auto* danger = new SectionCard(QStringLiteral("Zona delicada"));
    danger->body()->addWidget(textLabel(
        QStringLiteral("Restablecer borra TODO lo que Quib guarda en este Mac: tu nombre, ajustes, "
                       "permisos concedidos a apps, memoria, carpetas, el modelo de IA descargado, "
                       "el motor y la sesión de este dispositivo. Después empieza de cero."),
        13.5, 400, true));
    danger->body()->addWidget(new OrangeButton(QStringLiteral("Restablecer la app y borrar todos los datos"),
                                               [this] { confirmReset(); }, false, Icon::trash));
    danger->body()->addWidget(new OrangeButton(QStringLiteral("Salir de Velmora Quib"),
                                               [] { fireAndForget(Native::quit()); }, true));
    sections_->addWidget(danger);
    sections_->addStretch(1);
    return page;
}

QStringList SettingsView::sectionTitles() const
{
    QStringList titles;
    for (int i = 0; i < sections_->count(); ++i)
        if (auto* card = qobject_cast<SectionCard*>(sections_->itemAt(i)->widget()))
            titles << card->title();
    return titles;
}

void SettingsView::write(const std::function<void()>& change)
{
    c_.settings.update(change);
}

void SettingsView::showEvent(QShowEvent* event)
{
    ControllerView::showEvent(event);
    if (voicesRequested_)
        return;
    voicesRequested_ = true;
    fireAndForget(loadVoices(QPointer(this), &c_));
}

QCoro::Task<> SettingsView::loadVoices(QPointer<SettingsView> self, QuibController* controller)
{
    std::vector<Voice> voices = co_await controller->tts().voices();
    if (!self)
        co_return;
    self->voices_ = std::move(voices);
    self->refresh();
}

QCoro::Task<> SettingsView::tryVoice(QuibController* controller)
{
    co_await controller->tts().apply();
    co_await controller->tts().speak(QStringLiteral("Hola ") + controller->settings.name
                                     + QStringLiteral(", así sueno. ¿Te gusta?"));
}

QCoro::Task<> SettingsView::addFolder(Settings* settings)
{
    const std::optional<QString> path = co_await Native::pickFolder();
    if (!path || path->isEmpty() || settings->folders.contains(*path))
        co_return;
    settings->update([&] { settings->folders.append(*path); });
}

void SettingsView::confirmReset()
{
    if (resetDialog_)
        return;
    resetDialog_ = new ConfirmDialog(
        QStringLiteral("¿Borrar todo y empezar de cero?"),
        QStringLiteral("Se eliminarán tus ajustes, tu memoria, los permisos que diste a apps, el "
                       "modelo de IA (varios GB), el motor y la sesión de este Mac. No se puede deshacer."),
        QStringLiteral("Sí, borrar todo"), this);
    connect(resetDialog_, &ConfirmDialog::accepted, this, [this] { fireAndForget(c_.wipeAllData()); });
    resetDialog_->open();
}

void SettingsView::clearRows(QLayout* rows)
{
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The row's own button may be the one whose tap led here.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void SettingsView::refresh()
{
    const Settings& s = c_.settings;
    listen_->setOn(s.listen);
    wander_->setOn(s.wander);
    speak_->setOn(s.speak);
    idleLabel_->setText(quib::idleLabel(s.idleSleepSec));
    {
        const QSignalBlocker quiet(idleSlider_);
        idleSlider_->setValue(idleSliderPosition(idleSliderValue(s.idleSleepSec)));
    }
    {
        const QSignalBlocker quiet(rateSlider_);
        rateSlider_->setValue(int(std::lround(std::clamp(s.speechRate, 0.3, 0.7) * kRateScale)));
    }
    {
        const QSignalBlocker quiet(pitchSlider_);
        pitchSlider_->setValue(int(std::lround(pitchSliderValue(s.voiceCents) / double(kPitchStep))));
    }
    refreshVoices();
    refreshModel();
    refreshFolders();
    refreshConsents();
    refreshMemory();
}

void SettingsView::refreshVoices()
{
    voiceBox_->setVisible(!voices_.empty());
    if (voices_ != voicesShown_) {
        const QSignalBlocker quiet(voiceBox_);
        voiceBox_->clear();
        for (const Voice& v : voices_)
            voiceBox_->addItem(v.name + QStringLiteral(" (") + v.locale + QStringLiteral(")"));
        voicesShown_ = voices_;
    }
    int current = -1;
    for (size_t i = 0; i < voicesShown_.size(); ++i)
        if (voicesShown_[i].name == c_.settings.voiceName)
            current = int(i);
    const QSignalBlocker quiet(voiceBox_);
    voiceBox_->setCurrentIndex(current);
}

void SettingsView::refreshModel()
{
    if (modelShown_ == c_.settings.modelId)
        return;
    modelShown_ = c_.settings.modelId;
    const std::optional<ModelSpec> current = modelById(c_.settings.modelId);
    modelLabel_->setText(current ? modelSummary(*current) : QStringLiteral("Sin modelo"));
    clearRows(modelButtons_);
    for (const ModelSpec& spec : catalog()) {
        if (current && spec.id == current->id)
            continue;
        modelButtons_->addWidget(
            new OrangeButton(spec.name, [this, spec] { fireAndForget(c_.changeModel(spec)); }, true));
    }
}

void SettingsView::refreshFolders()
{
    if (foldersShown_ == c_.settings.folders)
        return;
    foldersShown_ = c_.settings.folders;
    clearRows(folderRows_);
    if (c_.settings.folders.isEmpty())
        folderRows_->addWidget(textLabel(
            QStringLiteral("Ninguna. Añade carpetas para que te ayude a buscar archivos."), 13.5, 400, true));
    for (const QString& folder : c_.settings.folders)
        folderRows_->addWidget(removableRow(Icon::folder, folder, [this, folder] {
            write([&] { c_.settings.folders.removeAll(folder); });
        }));
}

void SettingsView::refreshConsents()
{
    if (consentsShown_ == c_.settings.consents)
        return;
    consentsShown_ = c_.settings.consents;
    clearRows(consentRows_);
    if (c_.settings.consents.isEmpty())
        consentRows_->addWidget(
            textLabel(QStringLiteral("Aún no me has dado permiso para ninguna."), 13.5, 400, true));
    for (auto it = c_.settings.consents.cbegin(); it != c_.settings.consents.cend(); ++it) {
        const QString target = it.key();
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(textLabel(target, 15, 700));
        texts->addWidget(textLabel(it.value() == QLatin1String("always") ? QStringLiteral("Permitido siempre")
                                                                         : QStringLiteral("Bloqueado"),
                                   12.5, 400, true));
        line->addLayout(texts, 1);
        line->addWidget(textButton(QStringLiteral("Olvidar"), [this, target] {
            write([&] { c_.settings.consents.remove(target); });
        }));
        consentRows_->addWidget(row);
    }
}

void SettingsView::refreshMemory()
{
    if (memoryShown_ == c_.settings.memory)
        return;
    memoryShown_ = c_.settings.memory;
    clearRows(memoryRows_);
    if (c_.settings.memory.isEmpty())
        memoryRows_->addWidget(textLabel(QStringLiteral("Dime «recuerda que…» y lo guardo aquí."), 13.5, 400, true));
    for (const QString& fact : c_.settings.memory)
        memoryRows_->addWidget(removableRow(std::nullopt, fact, [this, fact] {
            write([&] {
                const qsizetype at = c_.settings.memory.indexOf(fact);
                if (at >= 0)
                    c_.settings.memory.removeAt(at);
            });
        }));
}

} // namespace quib
