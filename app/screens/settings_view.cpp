/*
 * Builds the settings view and keeps it current. The constructor lays out a fixed header above a
 * scroll area, and buildPage() creates the section cards and records them in sections_. A change
 * of the settings runs refresh(), which passes it on to the sections. On its first show the view
 * may scroll to the permissions and hold them in place while the page grows, until the user takes
 * over the scroll bar. The accessors at the end forward to the sections that own the widgets.
 */
#include "app/screens/settings_view.h"

#include "app/components/quib_pill.h"
#include "app/controller/quib_controller.h"
#include "app/platform/fire_and_forget.h"
#include "app/screens/gesture_detector_drag.h"
#include "app/screens/orange_button.h"
#include "app/screens/peach_card.h"
#include "app/screens/settings/consents_section.h"
#include "app/screens/settings/danger_section.h"
#include "app/screens/settings/engine_section.h"
#include "app/screens/settings/folders_section.h"
#include "app/screens/settings/legal_section.h"
#include "app/screens/settings/listening_section.h"
#include "app/screens/settings/memory_section.h"
#include "app/screens/settings/model_section.h"
#include "app/screens/settings/more_section.h"
#include "app/screens/settings/permissions_section.h"
#include "app/screens/settings/shortcuts_section.h"
#include "app/screens/settings/voice_section.h"
#include "app/screens/settings/you_section.h"
#include "app/screens/theme.h"
#include "app/services/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quib {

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
    // Where the page scrolls under the fixed header.
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette ruleColour = rule->palette();
    ruleColour.setColor(QPalette::Window, Theme::orange(0.22));
    rule->setPalette(ruleColour);
    column->addWidget(rule);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(buildPage());
    column->addWidget(scroll_, 1);

    // Connected after buildPage(), so the sections exist before a notification can reach them; the
    // call below fills the controls for the first time.
    connect(&c_.settings, &Settings::changed, this, &SettingsView::refresh);
    refresh();
}

void SettingsView::showEvent(QShowEvent* event)
{
    ControllerView::showEvent(event);
    // Placed on the first show alone, so hiding and showing the view again does not move the page.
    if (placed_)
        return;
    placed_ = true;
    if (c_.settingsPlace != SettingsPlace::permissions)
        return;
    // Sections above may still grow (the voices come later): the permissions stay in place
    // until the user scrolls.
    following_ = true;
    // A section that changes height can resize the page, which eventFilter() then sees.
    scroll_->widget()->installEventFilter(this);
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Both signals come from the user's handling of the bar. setValue() in scrollToPlace() does
    // not emit them, so the view does not end its own following.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { following_ = false; });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { following_ = false; });
    // Once the page has its size, which the scroll area gives it after this event.
    QTimer::singleShot(0, this, &SettingsView::scrollToPlace);
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // Deferred because a filter sees the event before the page does, while its sections still have
    // their old positions.
    if (following_ && watched == scroll_->widget() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &SettingsView::scrollToPlace);
    return ControllerView::eventFilter(watched, event);
}

void SettingsView::scrollToPlace()
{
    // The user may have scrolled between the timer's start and its firing.
    if (!following_)
        return;
    QWidget* page = scroll_->widget();
    // Applies a pending layout now; otherwise mapTo() could give the position from before the
    // change.
    page->layout()->activate();
    // The section at the top of the view, with the page's own gap above it.
    const int top = permissions_->mapTo(page, QPoint(0, 0)).y() - page->layout()->spacing();
    // With the section at 600 and a spacing of 14 the bar goes to 586. The bar limits the value to
    // its own maximum, so with little content below it the section ends up lower in the view.
    scroll_->verticalScrollBar()->setValue(std::max(0, top));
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

// Returns the section with its own type, so buildPage() can keep a typed pointer while sections_
// holds it as a SettingsSection.
template <typename Section>
Section* SettingsView::add(Section* section)
{
    sections_.push_back(section);
    return section;
}

QWidget* SettingsView::buildPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 4, 14, 12);
    column->setSpacing(14);
    // The order of these calls is the order of the cards, of refresh() and of sectionTitles().
    you_ = add(new YouSection(c_));
    listening_ = add(new ListeningSection(c_));
    voice_ = add(new VoiceSection(c_));
    add(new ModelSection(c_));
    engine_ = add(new EngineSection(c_, this));
    add(new FoldersSection(c_));
    add(new ConsentsSection(c_));
    add(new MemorySection(c_, this));
    permissions_ = add(new PermissionsSection(c_));
    auto* shortcuts = add(new ShortcutsSection(c_));
    // Tells the listening section whether the GNOME keys are in place. That section has to be
    // created earlier, since the connection needs listening_.
    connect(shortcuts, &ShortcutsSection::gnomeKeysChanged, listening_, &ListeningSection::setKeysWork);
    add(new LegalSection(c_));
    more_ = add(new MoreSection(c_));
    danger_ = add(new DangerSection(c_, this));
    for (SettingsSection* section : sections_)
        column->addWidget(section);
    // Takes up spare height, so the cards are not stretched when the view is taller than they
    // need.
    column->addStretch(1);
    return page;
}

void SettingsView::refresh()
{
    for (SettingsSection* section : sections_)
        section->refresh();
}

QStringList SettingsView::sectionTitles() const
{
    QStringList titles;
    for (const SettingsSection* section : sections_)
        titles << section->title();
    return titles;
}

void SettingsView::confirmReset() { danger_->confirmReset(); }

// These forwarders rely on pointers that buildPage() sets during construction, so they need no
// null check.
QLineEdit* SettingsView::nameField() const { return you_->nameField(); }
SwitchRow* SettingsView::autostartRow() const { return more_->autostartRow(); }
SwitchRow* SettingsView::listenRow() const { return listening_->listenRow(); }
SwitchRow* SettingsView::wanderRow() const { return listening_->wanderRow(); }
SwitchRow* SettingsView::speakRow() const { return voice_->speakRow(); }
QLabel* SettingsView::idleLabel() const { return listening_->idleLabel(); }
QSlider* SettingsView::idleSlider() const { return listening_->idleSlider(); }
QSlider* SettingsView::rateSlider() const { return voice_->rateSlider(); }
QSlider* SettingsView::pitchSlider() const { return voice_->pitchSlider(); }
QComboBox* SettingsView::voiceBox() const { return voice_->voiceBox(); }
PermissionsList* SettingsView::permissions() const { return permissions_->list(); }
ConfirmDialog* SettingsView::resetDialog() const { return danger_->resetDialog(); }
const std::vector<Voice>& SettingsView::voices() const { return voice_->voices(); }

} // namespace quib
