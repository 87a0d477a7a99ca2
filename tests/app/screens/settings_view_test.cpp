// The settings view: every control writes the settings or calls the controller.
#include "app/components/quib_pill.h"
#include "app/screens/confirm_dialog.h"
#include "app/screens/permissions_list.h"
#include "app/screens/progress_bar.h"
#include "app/screens/server_form.h"
#include "app/screens/settings/engine_section.h"
#include "app/screens/settings/listening_section.h"
#include "app/screens/settings/model_section.h"
#include "app/screens/settings/shortcuts_section.h"
#include "app/screens/settings_view.h"
#include "app/screens/switch_row.h"
#include "app/screens/toggle_switch.h"
#include "app/services/autostart.h"
#include "app/services/errors.h"
#include "app/services/secrets/secret_store.h"
#include "app/services/settings.h"
#include "desktop/desktop_files.h"
#include "log/log_file.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/screens/screen_helpers.h"

#include <QRegularExpression>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSlider>
#include <QSpinBox>

using namespace quib;
using namespace quib::test;

namespace {

// Drives the real settings view over a controller built on fakes and checks both directions: what
// a control writes to the settings, the preferences or the host, and what the view shows after a
// change from elsewhere. `SettingsViewTest::open` builds the view, follows the controller's
// notifications and paints it once; host answers and settings that matter at opening are therefore
// set before it. `EngineSectionTest` adds a scripted server and the file-backed secret store for
// the user's own server. Much of the work is posted or asynchronous, so tests call `settle` or
// poll with a time limit before they look.
constexpr QSize kWindow(640, 780);

// Starts each test with the settings open, onboarding over, the name "Ana" and the "balanced"
// model; the expectations on texts and buttons rest on these values.
class SettingsViewTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it provides the controller used in the lines below.
        ControllerFixture::SetUp();
        c->phase = Phase::ready;
        c->settingsOpen = true;
        c->settings.update([&] {
            c->settings.name = QStringLiteral("Ana");
            c->settings.onboarded = true;
            c->settings.modelId = QStringLiteral("balanced");
        });
    }
    void TearDown() override
    {
        // The view refers to the controller, so it is destroyed before the base takes the
        // controller down.
        view.reset();
        ControllerFixture::TearDown();
    }
    void open()
    {
        // On a second call the new view is built before the assignment destroys the old one. Tests
        // that must not have both alive call `view.reset()` first.
        view = std::make_unique<SettingsView>(*c);
        // As the app does: the view follows the controller's notifications.
        QObject::connect(c.get(), &QuibController::changed, view.get(), [this] { view->refresh(); });
        // Shown only after the connection is made, so a change notified during showing already
        // refreshes the view.
        shot = showAndPaint(*view, kWindow);
    }
    QStringList texts() const { return visibleTexts(view.get()); }
    // The labels of the shown buttons in the order the view's children are found. The empty
    // default prefix matches any label.
    QStringList buttonsOf(const QString& prefix = {}) const
    {
        QStringList out;
        for (OrangeButton* b : view->findChildren<OrangeButton*>())
            if (b->isVisibleTo(view.get()) && b->label().startsWith(prefix))
                out << b->label();
        return out;
    }
    QPushButton* textButton(const QString& label) const
    {
        for (QPushButton* b : view->findChildren<QPushButton*>())
            if (b->text() == label && b->isVisibleTo(view.get()))
                return b;
        return nullptr;
    }

    std::unique_ptr<SettingsView> view;
    // What the last `open()` painted; a view built without it leaves this untouched.
    QImage shot;
};

TEST_F(SettingsViewTest, HeaderAndThirteenSections)
{
    open();
    EXPECT_TRUE(drewSomething(shot));
    // Compares the whole list, so a section that is added, dropped or moved fails here.
    EXPECT_EQ(view->sectionTitles(),
              (QStringList{"Tú", "Escucha", "Voz", "Modelo de IA", "Motor", "Carpetas a las que puedo acceder",
                           "Apps que he podido controlar", "Memoria", "Permisos del sistema", "Atajos",
                           "Legal y privacidad", "Más", "Zona delicada"}));
    const auto pills = view->findChildren<QuibPill*>();
    // An assertion that ends the test, because the next lines index into the list.
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->mood(), Mood::idle);
    EXPECT_EQ(pills[0]->pillSize(), 70);
    const QStringList t = texts();
    // Each text has to equal one whole label, not just be part of one; on failure the message
    // names the text that was missing.
    for (const char* s :
         {"Ajustes", "Tu nombre", "Quib te escucha mientras está despierto",
          "De vez en cuando se da un paseíto cuando está tranquilo", "Que me responda hablando",
          "Velocidad", "Tono de Quib (más agudo →)",
          "Para despertarlo: tócalo o pulsa Super+Mayús+O. Para apagarlo del todo (y que no gaste nada): "
          "Super+Alt+O.",
          "Super+Mayús+O   Despertarme / empezar a escuchar\nSuper+Alt+O   Encender o apagar a Quib del todo",
          "También puedes asignar tus propias teclas en los atajos de tu escritorio a «velmora-quib --wake» y "
          "«velmora-quib --toggle».",
          "Abrir Quib al iniciar sesión", "Si algo falla, Quib apunta los detalles en un registro.",
          "Ninguna. Añade carpetas para que te ayude a buscar archivos.",
          "Aún no me has dado permiso para ninguna.", "Dime «recuerda que…» y lo guardo aquí.",
          "Micrófono"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    for (const char* b : {"Listo", "Probar voz", "Añadir carpeta", "Política de privacidad", "Abrir la carpeta del registro",
                          "Restablecer la app y borrar todos los datos", "Salir de Velmora Quib"})
        EXPECT_TRUE(buttonsOf().contains(QString::fromUtf8(b))) << b;

    tap(findButton(view.get(), QStringLiteral("Listo")));
    settle();
    EXPECT_FALSE(c->settingsOpen);
}

TEST_F(SettingsViewTest, OpensAtThePermissionsWhenAskedTo)
{
    for (const SettingsPlace place : {SettingsPlace::permissions, SettingsPlace::top}) {
        // Set before `open()`, since the place to scroll to is taken up when the view opens.
        c->settingsPlace = place;
        open();
        settle();
        QScrollArea* scroll = view->scrollArea();
        const QWidget* title = nullptr;
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Permisos del sistema"))
                title = label;
        ASSERT_NE(title, nullptr);
        // Measured against the viewport, so the number already includes the scrolling: negative
        // would mean the title has gone off the top.
        const int titleTop = title->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        if (place == SettingsPlace::permissions) {
            // The section's title is at the top of what shows, its rows below it.
            EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
            // The title may sit up to 59 pixels below the edge, which leaves room for a margin
            // above it.
            EXPECT_GE(titleTop, 0);
            EXPECT_LT(titleTop, 60);
            EXPECT_LT(view->permissions()->mapTo(scroll->viewport(), QPoint(0, 0)).y(),
                      scroll->viewport()->height() / 2);
        } else {
            EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
            // Shows that the first case really needed scrolling: from the top, this title lies
            // below the visible part.
            EXPECT_GT(titleTop, scroll->viewport()->height());
        }
        view.reset();
    }
}

TEST_F(SettingsViewTest, ShortcutsSayHowToHaveTheKeysOnEachDesktop)
{
    struct Case {
        channel::Value session;
        const char* words;
    };
    // An empty value is a host that says nothing about the session, and it is expected to read
    // like X11. Under Wayland the words depend on whether global shortcuts are available.
    const Case cases[] = {
        {channel::Value(), "«velmora-quib --wake» y «velmora-quib --toggle»"},
        {channel::map({{"session", "x11"}, {"globalShortcuts", true}}), "«velmora-quib --wake» y «velmora-quib --toggle»"},
        {channel::map({{"session", "wayland"}, {"globalShortcuts", true}}), "Tu escritorio te preguntará"},
        {channel::map({{"session", "wayland"}, {"globalShortcuts", false}}),
         "Super+Mayús+O con la orden «velmora-quib --wake» y Super+Alt+O con «velmora-quib --toggle»"},
    };
    qunsetenv("XDG_CURRENT_DESKTOP");  // not GNOME: nothing to offer in its settings
    // Inside the loop `c` is the case and hides the fixture's controller of the same name.
    for (const Case& c : cases) {
        // Replaced before `open()`, because a new view asks for the session when it is built or
        // shown.
        host.answer("desktopSession", c.session);
        open();
        settle();
        const auto sections = view->findChildren<ShortcutsSection*>();
        ASSERT_EQ(sections.size(), 1);
        EXPECT_TRUE(sections[0]->hint().contains(QString::fromUtf8(c.words))) << qPrintable(sections[0]->hint());
        view.reset();
    }
}

// The Escucha note and "Atajos" tell the same story about the keys.
TEST_F(SettingsViewTest, TheWakeNoteOffersTheKeysOnlyWhereTheyWork)
{
    struct Case {
        channel::Value session;
        bool keys;
    };
    // A session the host does not describe counts as one where the keys work.
    const Case cases[] = {
        {channel::Value(), true},
        {channel::map({{"session", "wayland"}, {"globalShortcuts", true}}), true},
        {channel::map({{"session", "wayland"}, {"globalShortcuts", false}}), false},
    };
    for (const Case& c : cases) {
        host.answer("desktopSession", c.session);
        open();
        settle();
        const auto sections = view->findChildren<ListeningSection*>();
        ASSERT_EQ(sections.size(), 1);
        const QString note = sections[0]->wakeNote()->text();
        // Comparing with the flag checks both ways: the keys are named where they work and left
        // out where they do not.
        EXPECT_EQ(note.contains(QStringLiteral("pulsa Super+Mayús+O")), c.keys) << qPrintable(note);
        EXPECT_EQ(note.contains(QStringLiteral("Super+Alt+O")), c.keys) << qPrintable(note);
        // Touching Quib works on each of these desktops, so the note's beginning stays the same.
        EXPECT_TRUE(note.startsWith(QStringLiteral("Para despertarlo: tócalo"))) << qPrintable(note);
        view.reset();
    }
}

TEST_F(SettingsViewTest, OnGnomeTheKeysCanBeCreatedInItsOwnSettings)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    QTemporaryDir config;
    // The keyfile backend inside a temporary configuration folder keeps the shortcuts written by
    // this test out of the settings of whoever runs it.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    // Runs on every way out, the skips and failed assertions below included, so later tests do not
    // inherit this desktop. Being declared after `config`, it runs before the folder is removed.
    const auto restore = qScopeGuard([] {
        qunsetenv("GSETTINGS_BACKEND");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CURRENT_DESKTOP");
    });
    // Wayland without global shortcuts is the case in which creating the keys in GNOME itself has
    // a use.
    host.answer("desktopSession", channel::map({{"session", "wayland"}, {"globalShortcuts", false}}));
    open();
    ShortcutsSection* section = view->findChild<ShortcutsSection*>();
    ASSERT_NE(section, nullptr);
    // gsettings runs for real: wait for its answers, not for a set time.
    const auto waitFor = [](const std::function<bool()>& done) {
        QDeadlineTimer limit(20000);
        while (!done() && !limit.hasExpired())
            QTest::qWait(20);
        return done();
    };
    // The row appears only after gsettings has answered. If it does not appear within the limit,
    // the test is skipped rather than failed.
    if (!waitFor([&] { return section->gnomeKeysRow()->isVisibleTo(view.get()); }))
        GTEST_SKIP() << "GNOME's media-keys settings are not installed";
    EXPECT_TRUE(section->hint().startsWith(QStringLiteral("GNOME no deja que las aplicaciones reserven teclas")));
    EXPECT_FALSE(section->gnomeKeysRow()->toggle()->isChecked());

    // The Escucha note offers the keys once they work, and no longer once they are gone.
    const QLabel* wakeNote = view->findChild<ListeningSection*>()->wakeNote();
    EXPECT_FALSE(wakeNote->text().contains(QStringLiteral("pulsa Super+Mayús+O"))) << qPrintable(wakeNote->text());
    QTest::mouseClick(section->gnomeKeysRow()->toggle(), Qt::LeftButton);
    // Waits for the second key's name, which stands in the last line of the status, so both lines
    // are there for the exact comparison below.
    ASSERT_TRUE(waitFor([&] { return section->gnomeKeysStatus().contains(QStringLiteral("Super+Alt+O")); }));
    EXPECT_TRUE(wakeNote->text().contains(QStringLiteral("pulsa Super+Mayús+O"))) << qPrintable(wakeNote->text());
    EXPECT_EQ(section->gnomeKeysStatus(), QStringLiteral("Super+Mayús+O ya está en tus atajos de GNOME.\n"
                                                         "Super+Alt+O ya está en tus atajos de GNOME."));
    QTest::mouseClick(section->gnomeKeysRow()->toggle(), Qt::LeftButton);
    // Taking the keys away is also asynchronous; the note is checked only after the status reports
    // it.
    ASSERT_TRUE(waitFor([&] { return section->gnomeKeysStatus().startsWith(QStringLiteral("He quitado")); }));
    EXPECT_FALSE(wakeNote->text().contains(QStringLiteral("pulsa Super+Mayús+O")));
}

TEST_F(SettingsViewTest, NameAndSwitchesWriteTheirKeys)
{
    open();
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Ana"));
    // The stored name is trimmed, "  Eva " to "Eva", while the field keeps the spaces. Writing the
    // trimmed text back would disturb the user in the middle of typing.
    view->nameField()->setText(QStringLiteral("  Eva "));
    EXPECT_EQ(c->settings.name, QStringLiteral("Eva"));
    EXPECT_EQ(preferences.values.value(QStringLiteral("name")).toString(), QStringLiteral("Eva"));
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("  Eva "));  // typing is left alone

    // Ties each row to its settings field and its preference key, so one loop can check the
    // control, the value in memory and the stored value.
    const struct {
        SwitchRow* row;
        bool Settings::*field;
        const char* key;
    } rows[] = {{view->listenRow(), &Settings::listen, "listen"},
                {view->wanderRow(), &Settings::wander, "wander"},
                {view->speakRow(), &Settings::speak, "speak"}};
    for (const auto& r : rows) {
        // The expectation is the opposite of whatever the switch showed, so the loop does not
        // depend on the defaults.
        const bool before = c->settings.*r.field;
        EXPECT_EQ(r.row->toggle()->isChecked(), before) << r.key;
        QTest::mouseClick(r.row->toggle(), Qt::LeftButton);
        EXPECT_EQ(c->settings.*r.field, !before) << r.key;
        EXPECT_EQ(preferences.values.value(QString::fromUtf8(r.key)).toBool(), !before) << r.key;
    }
}

TEST_F(SettingsViewTest, IdleSliderAndLabel)
{
    // The slider's 20 positions spread from 30 to 601 seconds, about 30.05 apart. 45 lies 0.499
    // steps from the start and rounds to position 0; 90 lies 1.997 steps away and rounds to 2. A
    // stored 0 takes the last position, 19. In the label, minutes are rounded down: 90 s reads "1
    // min".
    const struct {
        int stored;
        const char* label;
        int position;
    } cases[] = {{0, "Dormirse tras: nunca sin hablarle", 19},
                 {45, "Dormirse tras: 45 s sin hablarle", 0},
                 {90, "Dormirse tras: 1 min sin hablarle", 2},
                 {120, "Dormirse tras: 2 min sin hablarle", 3}};
    open();
    for (const auto& k : cases) {
        c->settings.update([&] { c->settings.idleSleepSec = k.stored; });
        EXPECT_EQ(view->idleLabel()->text(), QString::fromUtf8(k.label));
        EXPECT_EQ(view->idleSlider()->value(), k.position) << k.stored;
        // 45 has no position of its own and is shown at the one for 30, so writing back on display
        // would change it unasked.
        EXPECT_EQ(c->settings.idleSleepSec, k.stored);  // showing never writes
    }
    // Dragging to the right end stores 0 ("nunca"), not 601.
    c->settings.update([&] { c->settings.idleSleepSec = 120; });
    // The key goes through the slider as a user's would, unlike a value set from the settings, so
    // this change has to be stored.
    QTest::keyClick(view->idleSlider(), Qt::Key_End);
    EXPECT_EQ(c->settings.idleSleepSec, 0);
    EXPECT_EQ(view->idleLabel()->text(), QStringLiteral("Dormirse tras: nunca sin hablarle"));
    view->idleSlider()->setValue(10);
    // Position 10 is 30 + 10 × 571 / 19 = 330.5, stored as 331.
    EXPECT_EQ(c->settings.idleSleepSec, 331);
    QTest::keyClick(view->idleSlider(), Qt::Key_Home);
    EXPECT_EQ(c->settings.idleSleepSec, 30);
}

TEST_F(SettingsViewTest, VoiceControls)
{
    // Values the controls cannot represent: a pitch beyond the slider's end and a voice that is
    // not in the list.
    c->settings.update([&] {
        c->settings.voiceCents = 2000;
        c->settings.speechRate = 0.52;
        c->settings.voiceName = QStringLiteral("Nadie");
    });
    // Built without `open()`, because the state before showing is what the next check needs:
    // `open()` would also show the view and let the voices arrive.
    view = std::make_unique<SettingsView>(*c);
    // The list has not arrived: no drop-down.
    EXPECT_FALSE(view->voiceBox()->isVisibleTo(view.get()));
    showAndPaint(*view, kWindow);
    settle();
    ASSERT_FALSE(view->voices().empty());
    QComboBox* box = view->voiceBox();
    EXPECT_TRUE(box->isVisibleTo(view.get()));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    EXPECT_TRUE(items.contains(QStringLiteral("Español (España)"))) << items.join('|').toStdString();
    // -1 leaves the box without a choice. Picking the first voice instead would show one the user
    // did not choose.
    EXPECT_EQ(box->currentIndex(), -1);  // the stored name is not among them

    const int spanish = int(items.indexOf(QStringLiteral("Español (España)")));
    box->setCurrentIndex(spanish);
    // Qt emits `activated` when a user picks an entry, not for `setCurrentIndex`, so the test
    // emits it to stand for the user.
    emit box->activated(spanish);
    // The box shows the voice's name in Spanish, while the settings keep the engine's own name and
    // the locale.
    EXPECT_EQ(c->settings.voiceName, QStringLiteral("Spanish (Spain)"));
    EXPECT_EQ(c->settings.voiceLocale, QStringLiteral("es-ES"));
    EXPECT_EQ(box->currentIndex(), spanish);

    // Pitch: 2000 shows at the end without being rewritten; moving it stores steps of 50.
    EXPECT_EQ(view->pitchSlider()->value(), view->pitchSlider()->maximum());
    // One slider step is 50 cents, so its maximum is 24 and the end of its range 1200. The stored
    // 2000 lies beyond that and is shown at the end.
    EXPECT_EQ(view->pitchSlider()->maximum() * 50, 1200);
    EXPECT_DOUBLE_EQ(c->settings.voiceCents, 2000);
    // 7 steps of 50 make 350.
    view->pitchSlider()->setValue(7);
    EXPECT_DOUBLE_EQ(c->settings.voiceCents, 350);
    // The two ends of the rate slider stand for 0.3 and 0.7.
    view->rateSlider()->setValue(view->rateSlider()->minimum());
    EXPECT_DOUBLE_EQ(c->settings.speechRate, 0.3);
    view->rateSlider()->setValue(view->rateSlider()->maximum());
    EXPECT_DOUBLE_EQ(c->settings.speechRate, 0.7);

    OrangeButton* tryIt = findButton(view.get(), QStringLiteral("Probar voz"));
    ASSERT_NE(tryIt, nullptr);
    EXPECT_TRUE(tryIt->isOutlined());
    EXPECT_EQ(tryIt->icon(), Icon::volumeUp);
    tap(tryIt);
    settle();
    const auto* spoken = host.last(QStringLiteral("speakQuib"));
    ASSERT_NE(spoken, nullptr);
    // The sample sentence goes to the host with the user's name in it.
    EXPECT_EQ(*spoken->arguments[QStringLiteral("text")].toString(),
              QStringLiteral("Hola Ana, así sueno. ¿Te gusta?"));
}

// Listing the voices starts the system's speech service: a Quib that does not speak lists none
// until speaking is switched on here.
TEST_F(SettingsViewTest, VoicesAreListedOnlyForAQuibThatSpeaks)
{
    c->settings.update([&] { c->settings.speak = false; });
    // Engines made while the fixture was set up do not count, so the counter starts again here.
    speechEnginesMade = 0;
    open();
    settle();
    EXPECT_TRUE(view->voices().empty());
    // With speaking off, the test button must neither start an engine nor reach the host.
    tap(findButton(view.get(), QStringLiteral("Probar voz")));
    settle();
    EXPECT_EQ(speechEnginesMade, 0);
    EXPECT_EQ(host.last(QStringLiteral("speakQuib")), nullptr);

    c->settings.update([&] { c->settings.speak = true; });
    c->notifyListeners();
    settle();
    // Exactly one engine: the refresh that follows the switch must not start a second one for the
    // same list.
    EXPECT_EQ(speechEnginesMade, 1);
    EXPECT_FALSE(view->voices().empty());
}

// Scrolling the page with the wheel passes over the drop-down and the sliders without changing
// them; a control the user has chosen (clicked, so focused) takes the wheel.
TEST_F(SettingsViewTest, TheWheelChangesOnlyAControlTheUserChose)
{
    c->settings.update([&] { c->settings.voiceName = QStringLiteral("Spanish (Spain)"); });
    open();
    settle();
    QScrollArea* page = view->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    // One notch towards the user, -120, at the control's centre. A wheel event that the control
    // ignores is passed by Qt to its parents, which is how the page comes to scroll.
    const auto turn = [](QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent wheel(at, w->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(w, &wheel);
    };
    const std::vector<QWidget*> controls{view->voiceBox(), view->rateSlider(), view->pitchSlider(),
                                         view->idleSlider()};
    for (QWidget* control : controls) {
        ASSERT_TRUE(control->isVisibleTo(view.get()));
        // Reads the current index for the drop-down and the value for the rest; the cast holds
        // because the other controls in the list are sliders.
        const auto value = [&] {
            auto* box = qobject_cast<QComboBox*>(control);
            return box ? box->currentIndex() : static_cast<QSlider*>(control)->value();
        };
        const int before = value();
        const int scrolled = page->verticalScrollBar()->value();
        turn(control);
        EXPECT_EQ(value(), before) << control->metaObject()->className();
        // The value staying put is not enough: a control that swallowed the wheel would stop the
        // page under the pointer.
        EXPECT_GT(page->verticalScrollBar()->value(), scrolled) << "the page scrolls instead";
        // Back to the top, so the next control's turn has room to scroll the page down.
        page->verticalScrollBar()->setValue(0);
    }

    QSlider* rate = view->rateSlider();
    view->activateWindow();
    // Keyboard focus needs an active window, so without this wait the click below might not give
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::mouseClick(rate, Qt::LeftButton, {}, QPoint(rate->width() / 2, rate->height() / 2));
    EXPECT_TRUE(rate->hasFocus());
    // Read after the click, since a click on a slider may itself move the handle.
    const int chosen = rate->value();
    turn(rate);
    EXPECT_NE(rate->value(), chosen);
}

TEST_F(SettingsViewTest, ModelSectionOffersTheOtherModels)
{
    open();
    EXPECT_TRUE(texts().contains(QStringLiteral("Quib Equilibrado · 2.3 GB")));
    // The model in use is named in the text above and is not offered again as a button.
    EXPECT_EQ(buttonsOf(QStringLiteral("Quib ")), (QStringList{"Quib Ligero", "Quib Potente", "Quib Máximo"}));

    // An id that matches no model: the section says there is none and offers the four of them.
    c->settings.update([&] { c->settings.modelId = QStringLiteral("gone"); });
    settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("Sin modelo")));
    EXPECT_EQ(buttonsOf(QStringLiteral("Quib ")),
              (QStringList{"Quib Ligero", "Quib Equilibrado", "Quib Potente", "Quib Máximo"}));

    // Both addresses lead to a port on this machine where no server is expected, so the download
    // fails without reaching the network. They are set before the tap that starts it.
    c->settings.endpoints.releaseHost = QStringLiteral("http://127.0.0.1:1");
    c->settings.endpoints.releaseApi = QStringLiteral("http://127.0.0.1:1");
    tap(findButton(view.get(), QStringLiteral("Quib Máximo")));
    EXPECT_FALSE(c->settingsOpen);
    QElapsedTimer waited;
    waited.start();
    // The download runs asynchronously, so the loop keeps events moving until an error is
    // reported, for 15 s at the longest.
    while (!c->downloadError && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // A failed download stays on its screen with the chosen model kept, rather than falling back
    // to the settings.
    EXPECT_EQ(c->phase, Phase::download);
    EXPECT_EQ(c->downloadSpec->id, QStringLiteral("max"));
}

TEST_F(SettingsViewTest, ModelSectionShowsTheSpeedHereAndMeasuresOnRequest)
{
    open();
    auto* section = view->findChild<ModelSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->speedLabel()->text(), QStringLiteral("Aún no he medido lo rápido que va en tu equipo."));
    EXPECT_EQ(section->measureButton()->label(), QStringLiteral("Medir la velocidad"));
    EXPECT_TRUE(section->measureButton()->hasOnTap());

    // The words per second come from the last two numbers: 12 × 0.6 = 7.2, shown as 7.
    c->settings.update([&] { c->settings.modelSpeeds.insert("balanced", ModelSpeed{80, 12, 0.6}); });
    settle();
    EXPECT_EQ(section->speedLabel()->text(), QStringLiteral("En tu equipo: ~7 palabras/s."));
    // Inserting under the same id replaces the earlier measurement. 3 × 0.6 = 1.8 shows as 2, slow
    // enough for the section to recommend the lighter model.
    c->settings.update([&] { c->settings.modelSpeeds.insert("balanced", ModelSpeed{20, 3, 0.6}); });
    settle();
    EXPECT_EQ(section->speedLabel()->text(),
              QStringLiteral("En tu equipo: ~2 palabras/s. Va lento aquí: te recomiendo Quib Ligero."));

    // No server can start here (no model file): the attempt ends with a plain sentence.
    tap(section->measureButton());
    QElapsedTimer waited;
    waited.start();
    // Waits for both signs of the end: measuring is over and a failure is recorded. Checking
    // `measuringSpeed` alone could end the loop before the attempt has begun.
    while ((c->measuringSpeed || !c->speedFailure) && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    settle();
    EXPECT_EQ(section->speedLabel()->text(), QStringLiteral("No pude medir la velocidad. Inténtalo otra vez en un rato."));
    // The button can be tapped again, so a failure does not block another attempt.
    EXPECT_TRUE(section->measureButton()->hasOnTap());
}

TEST_F(SettingsViewTest, TheListeningSwitchSaysWhyQuibCannotListenYet)
{
    open();
    auto* section = view->findChild<ListeningSection*>();
    ASSERT_NE(section, nullptr);
    // With the speech model in place and listening on there is nothing to explain, and the line
    // takes no part in the layout's visible texts.
    EXPECT_FALSE(section->listenWhy()->isVisibleTo(view.get()));

    // Removing the model notifies nobody, so the test notifies by hand to make the view look
    // again.
    removeSpeechModel();
    c->notifyListeners();
    settle();
    EXPECT_TRUE(section->listenWhy()->isVisibleTo(view.get()));
    EXPECT_EQ(section->listenWhy()->text(), QStringLiteral("Aún no puedo: falta el modelo de voz en español. Lo "
                                                           "descargaré la próxima vez que arranque; mientras tanto, escríbeme."));
    c->speechModelFetching = true;
    c->notifyListeners();
    settle();
    EXPECT_EQ(section->listenWhy()->text(), QStringLiteral("Aún no puedo: estoy descargando el modelo de voz en español."));
    // While a download is running there is no button for starting another.
    EXPECT_FALSE(section->fetchAgainButton()->isVisibleTo(view.get()));

    // The download failed: said as such, with a new download at hand.
    c->speechModelFetching = false;
    // The problem is what tells a failed download from a model that is just missing; the fetching
    // flag is cleared first so the two do not compete.
    c->hearingProblem = HearingProblem::speechModelNotFetched;
    c->notifyListeners();
    settle();
    EXPECT_EQ(section->listenWhy()->text(),
              QStringLiteral("Aún no puedo: no pude descargar el modelo de voz en español."));
    ASSERT_TRUE(section->fetchAgainButton()->isVisibleTo(view.get()));

    // Listening switched off has nothing to excuse; switched on again, the reason is back.
    c->settings.update([&] { c->settings.listen = false; });
    c->notifyListeners();
    settle();
    // The hearing problem is still set at this point. It is the switch that hides both the reason
    // and the button.
    EXPECT_FALSE(section->listenWhy()->isVisibleTo(view.get()));
    EXPECT_FALSE(section->fetchAgainButton()->isVisibleTo(view.get()));
    c->settings.update([&] { c->settings.listen = true; });
    c->notifyListeners();
    settle();
    EXPECT_TRUE(section->listenWhy()->isVisibleTo(view.get()));
}

TEST_F(SettingsViewTest, ListeningModesSayHowHoldingWorksOnThisDesktop)
{
    // The flag also picks the session reported below: "x11" with global shortcuts, "wayland"
    // without. Where the release of a key cannot be noticed, the note explains pressing twice
    // instead.
    const struct {
        bool globalShortcuts;
        const char* note;
    } desktops[] = {
        {true, "Mantén pulsado Super+Mayús+O, o pulsa sobre Quib sin soltar, mientras hablas; al soltar, Quib se pone "
               "con ello."},
        {false, "En este escritorio Quib no sabe cuándo sueltas el atajo: púlsalo una vez para hablar y otra para "
                "terminar. Sobre Quib, mantén pulsado mientras hablas."},
    };
    for (const auto& desktop : desktops) {
        host.answer("desktopSession", channel::map({{"session", desktop.globalShortcuts ? "x11" : "wayland"},
                                                    {"globalShortcuts", desktop.globalShortcuts}}));
        // The previous round left this on, and the checks below expect the first mode at the
        // start.
        c->settings.update([&] { c->settings.holdToTalk = false; });
        open();
        auto* section = view->findChild<ListeningSection*>();
        QComboBox* modes = section->modeBox();
        ASSERT_EQ(modes->count(), 2);
        EXPECT_EQ(modes->itemText(0), QStringLiteral("Siempre que estés libre"));
        EXPECT_EQ(modes->itemText(1), QStringLiteral("Mientras mantengo pulsado"));
        EXPECT_EQ(modes->currentIndex(), 0);
        // The note is about holding, so it stays hidden in the mode that listens by itself.
        EXPECT_FALSE(section->modeNote()->isVisibleTo(view.get()));
        modes->setCurrentIndex(1);
        // Emitted by hand, as `setCurrentIndex` does not count as a user's choice and would store
        // nothing by itself.
        emit modes->activated(1);
        settle();
        EXPECT_TRUE(c->settings.holdToTalk);
        EXPECT_EQ(preferences.read("holdToTalk"), QVariant(true));
        EXPECT_TRUE(section->modeNote()->isVisibleTo(view.get()));
        EXPECT_EQ(section->modeNote()->text(), QString::fromUtf8(desktop.note));
    }
}

TEST_F(SettingsViewTest, TheMicrophoneListStoresTheChoiceByIdAndTheMeterFollowsIt)
{
    channel::ValueList devices{channel::map({{"id", "alsa_input.usb"}, {"name", "Micrófono USB"}}),
                               channel::map({{"id", "alsa_input.pci"}, {"name", "Audio interno"}})};
    // The list and both meter answers are in place before opening, since opening asks for the
    // devices and starts the meter.
    host.answer("audioInputs", devices);
    host.answer("startInputLevel", true);
    host.answer("stopInputLevel", true);
    open();
    settle();
    auto* section = view->findChild<ListeningSection*>();
    QComboBox* mics = section->microphoneBox();
    // The two devices plus the entry for the system's default, which comes first.
    ASSERT_EQ(mics->count(), 3);
    EXPECT_EQ(mics->itemText(0), QStringLiteral("Predeterminado del sistema"));
    EXPECT_EQ(mics->itemText(1), QStringLiteral("Micrófono USB"));
    EXPECT_EQ(mics->currentIndex(), 0);
    ASSERT_NE(host.last("startInputLevel"), nullptr);
    // An empty device id asks the host for the default microphone.
    EXPECT_EQ(host.last("startInputLevel")->arguments, channel::map({{"device", ""}}));

    emit mics->activated(1);
    settle();
    // The id is stored rather than the position in the list, which changes when devices come and
    // go.
    EXPECT_EQ(preferences.read("micId"), QVariant("alsa_input.usb"));
    EXPECT_EQ(host.last("startInputLevel")->arguments, channel::map({{"device", "alsa_input.usb"}}));
    // The level the host hears moves the bar.
    host.send("inputLevel", channel::map({{"level", 0.25}}));
    settle();
    ASSERT_TRUE(section->levelMeter()->fraction());
    // A level of 0.25 fills half the bar: the meter does not draw the raw level.
    EXPECT_NEAR(*section->levelMeter()->fraction(), 0.5, 1e-9);

    // Unplugged: the choice stays, shown as such, and the meter listens to the default.
    host.send("audioInputs", channel::map({{"devices", channel::ValueList{devices[1]}}}));
    settle();
    // Still three entries: the default, the device that is left and the missing one, kept so that
    // the choice remains visible.
    ASSERT_EQ(mics->count(), 3);
    EXPECT_EQ(mics->currentText(), QStringLiteral("Micrófono USB (no está conectado)"));
    // The meter goes back to the default, while the stored id checked below is unchanged, so the
    // choice is not lost with the cable.
    EXPECT_EQ(host.last("startInputLevel")->arguments, channel::map({{"device", ""}}));
    EXPECT_EQ(preferences.read("micId"), QVariant("alsa_input.usb"));

    view.reset(); // leaving the settings stops the meter
    settle();
    // It has to be the last call of all: a start after it would leave the microphone open with no
    // view to show it.
    EXPECT_EQ(host.methods().back(), QStringLiteral("stopInputLevel"));
}

TEST_F(SettingsViewTest, FoldersComeFromTheHostOnceEach)
{
    host.answer("pickFolder", "/home/ana/Documentos");
    open();
    OrangeButton* add = findButton(view.get(), QStringLiteral("Añadir carpeta"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->icon(), Icon::add);
    tap(add);
    settle();
    EXPECT_EQ(c->settings.folders, QStringList{"/home/ana/Documentos"});
    EXPECT_FALSE(texts().contains(QStringLiteral("Ninguna. Añade carpetas para que te ayude a buscar archivos.")));
    // The host returns the same folder again, and the list must not gain a second entry for it.
    tap(findButton(view.get(), QStringLiteral("Añadir carpeta")));
    settle();
    EXPECT_EQ(c->settings.folders, QStringList{"/home/ana/Documentos"});

    host.answer("pickFolder", channel::Value());  // the chooser was cancelled
    tap(findButton(view.get(), QStringLiteral("Añadir carpeta")));
    settle();
    EXPECT_EQ(c->settings.folders.size(), 1);

    host.answer("pickFolder", "/srv/fotos");
    tap(findButton(view.get(), QStringLiteral("Añadir carpeta")));
    settle();
    EXPECT_EQ(c->settings.folders, (QStringList{"/home/ana/Documentos", "/srv/fotos"}));
    auto removers = view->findChildren<QAbstractButton*>();
    // Takes the first shown "Quitar", which belongs to the first folder, as the check below
    // confirms: "/home/ana/Documentos" goes and "/srv/fotos" stays.
    QAbstractButton* removeFirst = nullptr;
    for (QAbstractButton* b : removers)
        if (b->toolTip() == QLatin1String("Quitar") && b->isVisibleTo(view.get())) {
            removeFirst = b;
            break;
        }
    ASSERT_NE(removeFirst, nullptr);
    QTest::mouseClick(removeFirst, Qt::LeftButton);
    settle();
    EXPECT_EQ(c->settings.folders, QStringList{"/srv/fotos"});
}

TEST_F(SettingsViewTest, ConsentsAndMemoryCanBeForgotten)
{
    // One answer with an empty verb, meaning everything, and two verbs of one application with
    // opposite answers. The memory holds the same fact twice, which is what the removal at the end
    // is about.
    c->settings.update([&] {
        c->settings.consents.set(QStringLiteral("Safari"), QString(), QStringLiteral("always"));
        c->settings.consents.set(QStringLiteral("Notas"), QStringLiteral("ver"), QStringLiteral("always"));
        c->settings.consents.set(QStringLiteral("Notas"), QStringLiteral("escribir"), QStringLiteral("never"));
        c->settings.memory = {QStringLiteral("le gusta el café"), QStringLiteral("vive en Madrid"),
                              QStringLiteral("le gusta el café")};
    });
    open();
    const QStringList t = texts();
    for (const char* s : {"le gusta el café", "vive en Madrid"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    // One row per application and verb, in the order the answers were given; an answer from
    // an older file is for everything.
    const QStringList rows{"Safari", "Permitido siempre", "Para todo",     "Olvidar",
                           "Notas",  "Permitido siempre", "Para ver",      "Olvidar",
                           "Notas",  "Bloqueado",         "Para escribir", "Olvidar"};
    const qsizetype first = t.indexOf("Safari");
    // Ends the test if the row is missing, since the comparison below starts at this position.
    ASSERT_GE(first, 0);
    // The twelve texts must follow one another without a gap: name, answer, scope and button for
    // each of the three rows.
    EXPECT_EQ(t.mid(first, rows.size()), rows);

    std::vector<QPushButton*> forget;
    for (QPushButton* b : view->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Olvidar") && b->isVisibleTo(view.get()))
            forget.push_back(b);
    ASSERT_EQ(forget.size(), 3u);
    // Index 1 is the second row. Forgetting it must leave the other answer for the same
    // application alone.
    QTest::mouseClick(forget[1], Qt::LeftButton);  // Notas, ver
    settle();
    EXPECT_EQ(c->settings.consents.entries(),
              (std::vector<ConsentLedger::Entry>{{"Safari", "", "always"}, {"Notas", "escribir", "never"}}));

    // No break in this loop, unlike the one for folders, so the pointer ends on the last match.
    QAbstractButton* removeFact = nullptr;
    for (QAbstractButton* b : view->findChildren<QAbstractButton*>())
        if (b->toolTip() == QLatin1String("Quitar") && b->isVisibleTo(view.get()))
            removeFact = b;  // the last one: the second "le gusta el café"
    ASSERT_NE(removeFact, nullptr);
    QTest::mouseClick(removeFact, Qt::LeftButton);
    settle();
    // The first equal fact goes.
    EXPECT_EQ(c->settings.memory, (QStringList{"vive en Madrid", "le gusta el café"}));
}

TEST_F(SettingsViewTest, MemoryShowsEachFactsDayAndForgetsAllOnlyAfterAsking)
{
    // Days are kept apart from the facts and found by the fact's text; a fact without an entry has
    // no day.
    c->settings.update([&] {
        c->settings.memory = {QStringLiteral("vive en Madrid"), QStringLiteral("le gusta el té")};
        c->settings.memoryDates = {{QStringLiteral("le gusta el té"), QDate(2026, 12, 24)}};
    });
    open();
    QStringList t = texts();
    const qsizetype tea = t.indexOf(QStringLiteral("le gusta el té"));
    ASSERT_GE(tea, 0);
    // The day comes after its fact in the order of the texts, so it belongs to that row.
    EXPECT_GT(t.indexOf(QStringLiteral("Desde el 24/12/2026")), tea);
    // The older fact kept no day, so it shows none.
    EXPECT_EQ(t.filter(QRegularExpression(QStringLiteral("^Desde el"))).size(), 1);

    OrangeButton* forgetAll = findButton(view.get(), QStringLiteral("Olvidar todo"));
    ASSERT_NE(forgetAll, nullptr);
    tap(forgetAll);
    auto* dialog = view->findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(visibleTexts(dialog).contains(QStringLiteral("Borraré los 2 datos que recuerdo. No se puede deshacer.")));
    tap(dialog->cancelButton());
    // Handles the dialog's deferred deletion too, so the next `findChild` cannot find the one just
    // cancelled.
    settle();
    EXPECT_EQ(c->settings.memory.size(), 2);

    // Leaves a single fact, for which the question has its own wording without a number.
    c->settings.update([&] { c->settings.memory.removeFirst(); });
    settle();
    // The same button as before: the refresh after the change updates the section and keeps this
    // widget.
    tap(forgetAll);
    dialog = view->findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(visibleTexts(dialog).contains(QStringLiteral("Borraré lo único que recuerdo de ti. No se puede deshacer.")));
    tap(dialog->cancelButton());
    settle();

    tap(forgetAll);
    dialog = view->findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    tap(dialog->confirmButton());
    settle();
    EXPECT_TRUE(c->settings.memory.isEmpty());
    // The days go with the facts; left behind, an old day would show again if the same fact were
    // learnt later.
    EXPECT_TRUE(c->settings.memoryDates.isEmpty());
    t = texts();
    EXPECT_TRUE(t.contains(QStringLiteral("Dime «recuerda que…» y lo guardo aquí.")));
    EXPECT_FALSE(forgetAll->isVisibleTo(view.get()));
}

TEST_F(SettingsViewTest, LinksOpenTheSitePagesAndTheFolderOfTheLog)
{
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("opened.txt"));
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(log).toUtf8());
    script.close();
    // Without the execute bit the search through `PATH` would pass over the script.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front of the old value, not in its place, so other programs are still found.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    c->settings.endpoints.productSite = QStringLiteral("https://quib.test");

    open();
    const QStringList labels = {"Política de privacidad", "Términos de uso", "Aviso legal", "Cookies",
                                "Licencias y descargas"};
    for (const QString& label : labels) {
        OrangeButton* b = findButton(view.get(), label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        EXPECT_TRUE(b->isOutlined());
        tap(b);
    }
    tap(findButton(view.get(), QStringLiteral("Abrir la carpeta del registro")));
    QStringList opened;
    QElapsedTimer waited;
    waited.start();
    // The five links and the log's folder make six lines. The script runs in processes of its own,
    // so the file is read again until they are there or 10 s have passed.
    while (opened.size() < 6 && waited.elapsed() < 10000) {
        QFile f(log);
        // The file does not exist until the first script has run, so failing to open it just means
        // another round.
        if (f.open(QIODevice::ReadOnly))
            opened = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    qputenv("PATH", path);
    // Separate processes may write in a different order from the taps, so both lists are sorted
    // before they are compared.
    opened.sort();
    QStringList expected{"https://quib.test/aviso-legal.html", "https://quib.test/cookies.html",
                         "https://quib.test/licencias.html",   "https://quib.test/privacidad.html",
                         "https://quib.test/terminos.html",    LogFile::userFolder()};
    expected.sort();
    EXPECT_EQ(opened, expected);
    EXPECT_TRUE(QFileInfo(LogFile::userFolder()).isDir());  // made for the file manager to show
}

TEST_F(SettingsViewTest, OpeningAtLoginWritesAndRemovesTheAutostartEntry)
{
    open();
    // A second object on the same folder. It reads what the view wrote to disk, independently of
    // the object the view uses.
    const Autostart autostart(paths.autostartDir());
    SwitchRow* row = view->autostartRow();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->toggle()->isChecked());

    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(autostart.enabled());
    // The entry has to start the program that is running now, written the way the Exec key
    // requires.
    EXPECT_EQ(desktop::readMainGroup(autostart.entryPath()).value("Exec"),
              Autostart::execValue(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(row->toggle()->isChecked());

    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    settle();
    // Switching off removes the file; it is not kept with a disabled mark.
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_FALSE(row->toggle()->isChecked());

    // The entry is the truth: one written elsewhere shows as on at the next refresh.
    ASSERT_TRUE(autostart.setEnabled(true, "/usr/bin/velmora-quib"));
    // Writing the file from outside notifies nobody, so the refresh is called directly.
    view->refresh();
    EXPECT_TRUE(row->toggle()->isChecked());
}

// Buttons line up by their pills, not by the room kept around them for the glow: they start
// where the text of their section starts, and the reset dialog's buttons end as far from its
// right side as its text starts from its left.
TEST_F(SettingsViewTest, ButtonsLineUpWithTheTextByTheirPills)
{
    open();
    // The pill's corner is mapped to the view, so buttons in different sections can be compared. A
    // missing button gives -1 and a missing label -2; the two differ so that nothing missing can
    // pass as aligned.
    const auto pillLeft = [&](const QString& label) {
        OrangeButton* b = findButton(view.get(), label);
        return b ? int(b->mapTo(view.get(), b->pillRect().topLeft()).x()) : -1;
    };
    const auto labelLeft = [&](const QString& text) {
        for (QLabel* l : view->findChildren<QLabel*>())
            if (l->text() == text)
                return l->mapTo(view.get(), QPoint()).x();
        return -2;
    };
    const int column = labelLeft(QStringLiteral("Velocidad"));
    for (const char* label : {"Probar voz", "Añadir carpeta", "Quib Ligero", "Política de privacidad",
                              "Restablecer la app y borrar todos los datos"})
        EXPECT_EQ(pillLeft(QString::fromUtf8(label)), column) << label;

    view->confirmReset();
    settle();
    ConfirmDialog* dialog = view->resetDialog();
    // The button's parent is the box that also holds the title, so both distances are measured
    // inside the same widget.
    QWidget* box = dialog->confirmButton()->parentWidget();
    QLabel* title = nullptr;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("¿Borrar todo y empezar de cero?"))
            title = l;
    ASSERT_NE(title, nullptr);
    // The pill's rectangle is relative to the button; adding the button's position gives it in the
    // box's coordinates, where the title's `x()` also is.
    const QRectF pill = dialog->confirmButton()->pillRect().translated(dialog->confirmButton()->pos());
    // In a box 400 wide, a pill ending at 376 leaves 24, and the title must then start at 24. For
    // a QRectF, `right()` is the true edge, without the one pixel a QRect would be short.
    EXPECT_EQ(int(box->width() - pill.right()), title->x());
}

TEST_F(SettingsViewTest, ResetAsksFirstAndQuitAsksTheHost)
{
    host.answer("quit", true);
    open();
    OrangeButton* reset = findButton(view.get(), QStringLiteral("Restablecer la app y borrar todos los datos"));
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isOutlined());
    EXPECT_EQ(reset->icon(), Icon::trash);

    // Cancelar, Escape and a press on the barrier all leave everything as it was.
    for (int way = 0; way < 3; ++way) {
        tap(reset);
        ConfirmDialog* dialog = view->resetDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        const QStringList t = visibleTexts(dialog);
        EXPECT_TRUE(t.contains(QStringLiteral("¿Borrar todo y empezar de cero?")));
        EXPECT_TRUE(t.contains(QStringLiteral(
            "Se eliminarán tus ajustes, tu memoria, los permisos que diste a apps, el modelo de IA "
            "(varios GB), el motor y la sesión de este ordenador. No se puede deshacer.")));
        if (way == 0)
            tap(dialog->cancelButton());
        else if (way == 1)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(30, 30));
        settle();
        // The dialog is gone after the settle, and the next round opens a new one.
        EXPECT_EQ(view->resetDialog(), nullptr) << way;
        EXPECT_EQ(c->phase, Phase::ready) << way;
        EXPECT_EQ(c->settings.name, QStringLiteral("Ana"));
    }

    tap(findButton(view.get(), QStringLiteral("Salir de Velmora Quib")));
    settle();
    EXPECT_TRUE(host.methods().contains(QStringLiteral("quit")));

    // The own server's key goes with the rest.
    ASSERT_TRUE(runTask(c->secrets().writeKey(QStringLiteral("sk-wiped"))));

    // Now the confirmed path, starting from the settings that the three refusals left intact.
    tap(reset);
    ASSERT_NE(view->resetDialog(), nullptr);
    EXPECT_EQ(view->resetDialog()->confirmButton()->label(), QStringLiteral("Sí, borrar todo"));
    tap(view->resetDialog()->confirmButton());
    settle();
    EXPECT_EQ(c->phase, Phase::welcome);
    EXPECT_TRUE(c->settings.name.isEmpty());
    // Looks into the fake store itself, so it is the stored key that must be gone and not just the
    // controller's view of it.
    EXPECT_EQ(secrets.key, std::nullopt);
}

} // namespace

namespace {

// What the own server answers in these tests, and what it was asked.
struct ServerScript {
    QStringList models;
    // When set, the request for the list fails with this text instead of returning `models`.
    std::optional<QString> modelsFailure;
    ServerCheck check;
    // The servers as they were handed to each check, in order, which lets a test see whether a
    // trusted fingerprint was sent along.
    std::vector<OwnServer> checked;
    // Filled by both functions below, so requests for the list and checks appear in one sequence.
    QStringList keysSeen;
};

// `script` is held by reference, so it must outlive the coroutine; here it is a member of the
// fixture. The key is taken by value and lives in the coroutine's own frame.
QCoro::Task<QStringList> scriptedModels(ServerScript& script, QString key)
{
    script.keysSeen << key;
    // The key is noted before this point, so a refused request is recorded as well. The exception
    // reaches whoever awaits the task.
    if (script.modelsFailure)
        throw QuibError(*script.modelsFailure);
    co_return script.models;
}

QCoro::Task<ServerCheck> scriptedCheck(ServerScript& script, OwnServer server, QString key)
{
    script.checked.push_back(server);
    script.keysSeen << key;
    co_return script.check;
}

// Inherits the opened settings and adds the own server's form. A test scripts an answer, acts on
// the form, and then reads the form, the settings or the record of what was asked.
class EngineSectionTest : public SettingsViewTest {
protected:
    // The real store: with no keyring here, its file.
    std::unique_ptr<SecretStore> secretStore() override { return fileSecretStore(); }
    void SetUp() override
    {
        SettingsViewTest::SetUp();
        // Replaced before a view exists, so no request from the form can go to a real server.
        c->serverProbe = ServerProbe{
            [this](OwnServer, QString key) { return scriptedModels(script, key); },
            [this](OwnServer server, QString key) { return scriptedCheck(script, server, key); }};
    }
    void openServerForm()
    {
        open();
        section = view->engineSection();
        // In a helper an assertion ends only the helper, so on failure `form` would keep its
        // earlier value.
        ASSERT_NE(section, nullptr);
        tap(section->serverButton());
        form = section->form();
    }
    // Fills the fields without saving or checking; that takes a tap on one of the buttons
    // afterwards.
    void type(const QString& address, const QString& model, const QString& key = {})
    {
        form->addressField()->setText(address);
        form->modelBox()->setEditText(model);
        form->keyField()->setText(key);
    }

    ServerScript script;
    // Both pointers lead into the view and end with it. After a new `open()` they have to be
    // fetched again, as `openServerForm()` does.
    EngineSection* section = nullptr;
    ServerForm* form = nullptr;
};

} // namespace

TEST_F(EngineSectionTest, ThisComputerByDefaultAndTheServerOnlyOnceSaved)
{
    open();
    EngineSection* engine = view->engineSection();
    ASSERT_NE(engine, nullptr);
    // The filled button is the current choice and the outlined one the alternative.
    EXPECT_FALSE(engine->hereButton()->isOutlined());
    EXPECT_TRUE(engine->serverButton()->isOutlined());
    EXPECT_FALSE(engine->formBox()->isVisibleTo(view.get()));

    tap(engine->serverButton());
    form = engine->form();
    EXPECT_TRUE(form->isVisibleTo(view.get()));
    EXPECT_EQ(form->contextField()->value(), 4096);
    EXPECT_FALSE(c->settings.useOwnServer);  // chosen, not yet saved

    form->addressField()->setText(QStringLiteral("http://192.168.1.20:8080/v1"));
    form->modelBox()->setEditText(QStringLiteral("qwen2.5-7b"));
    form->contextField()->setValue(8192);
    form->keyField()->setText(QStringLiteral("sk-lan-1234"));
    ModelSection* localModel = view->findChild<ModelSection*>();
    ASSERT_NE(localModel, nullptr);
    // Choosing the server without saving leaves the local model's section in place, as this
    // computer still does the work.
    EXPECT_TRUE(localModel->isVisibleTo(view.get()));
    tap(engine->saveButton());
    EXPECT_TRUE(c->settings.useOwnServer);
    // No local model to pick or measure while the server thinks.
    EXPECT_FALSE(localModel->isVisibleTo(view.get()));
    EXPECT_EQ(c->settings.ownServer.address, QStringLiteral("http://192.168.1.20:8080/v1"));
    EXPECT_EQ(c->settings.ownServer.model, QStringLiteral("qwen2.5-7b"));
    EXPECT_EQ(c->settings.ownServer.contextTokens, 8192);
    // Read back through the store rather than from the form, to show that saving reached it.
    EXPECT_EQ(runTask(c->secrets().readKey()), std::optional(QStringLiteral("sk-lan-1234")));
    // This test has no keyring, so the key went to its file, and the form says so in one line.
    EXPECT_TRUE(form->fileLine()->isVisibleTo(view.get()));
    EXPECT_TRUE(texts().contains(QStringLiteral("Tu clave se guarda en un archivo que solo tú puedes leer: no "
                                                "encontré ningún llavero del escritorio.")));
    // Never in the settings, never in the log.
    for (auto it = preferences.values.cbegin(); it != preferences.values.cend(); ++it)
        EXPECT_FALSE(it.value().toString().contains(QStringLiteral("sk-lan-1234"))) << it.key().toStdString();
    QFile log(LogFile::userPath());
    // There may be no log at this point; then there is nothing to search and the check is passed
    // over.
    if (log.open(QIODevice::ReadOnly))
        EXPECT_FALSE(log.readAll().contains("sk-lan-1234"));

    // Back to this computer at once; the server's fields stay for another time.
    tap(engine->hereButton());
    // Going back needs no saving, unlike going to the server, which depends on fields that must be
    // complete.
    EXPECT_FALSE(c->settings.useOwnServer);
    EXPECT_TRUE(localModel->isVisibleTo(view.get()));
    EXPECT_EQ(c->settings.ownServer.address, QStringLiteral("http://192.168.1.20:8080/v1"));
    EXPECT_FALSE(engine->formBox()->isVisibleTo(view.get()));
}

TEST_F(EngineSectionTest, TheKeyShowsAsDotsUntilAskedFor)
{
    // Stored before the form opens, because the form reads the key when it appears.
    ASSERT_TRUE(runTask(c->secrets().writeKey(QStringLiteral("sk-kept-9876"))));
    openServerForm();
    // Reading the key is asynchronous; before this the field may still be empty.
    settle();
    QLineEdit* key = form->keyField();
    EXPECT_EQ(key->text(), QStringLiteral("sk-kept-9876"));
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // `text()` holds the real key even when masked, so what is on the screen has to be checked
    // with `displayText()`.
    EXPECT_FALSE(key->displayText().contains(QStringLiteral("sk-kept")));

    QTest::mouseClick(form->showKeyButton(), Qt::LeftButton);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(key->displayText(), QStringLiteral("sk-kept-9876"));
    EXPECT_EQ(form->showKeyButton()->text(), QStringLiteral("Ocultar"));
    QTest::mouseClick(form->showKeyButton(), Qt::LeftButton);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
}

TEST_F(EngineSectionTest, PlainHttpAcrossTheInternetIsSavedOnlyAfterTheWarning)
{
    struct Case {
        const char* address;
        bool warns;
    };
    // Plain http warns for a public address or an internet name. The private ranges 192.168.x.x
    // and 10.x.x.x and the loopback address do not warn, and neither does https, even to the
    // public address that warned over http.
    for (const Case& t : {Case{"http://203.0.113.7:8080", true}, Case{"http://quib-gpu.example.org/v1", true},
                          Case{"http://192.168.1.20:8080", false}, Case{"http://10.0.0.5:8000/v1", false},
                          Case{"http://127.0.0.1:8080", false}, Case{"https://203.0.113.7:8443", false}}) {
        SCOPED_TRACE(t.address);
        // The previous round ended with the server in use; turned off here, a save that does
        // nothing cannot pass as done.
        c->settings.update([&] { c->settings.useOwnServer = false; });
        view.reset();
        openServerForm();
        type(QString::fromUtf8(t.address), QStringLiteral("llama"));
        tap(section->saveButton());
        ConfirmDialog* warning = form->warning();
        EXPECT_EQ(warning != nullptr, t.warns);
        // Without a warning, the tap on save must already have taken effect.
        if (!warning) {
            EXPECT_TRUE(c->settings.useOwnServer);
            continue;
        }
        EXPECT_TRUE(visibleTexts(warning).contains(QStringLiteral(
            "La dirección empieza por http:// y no está en tu red local: tus peticiones y el texto de tu pantalla "
            "cruzarían internet sin cifrar. Si tu servidor admite https://, úsalo.")));
        EXPECT_FALSE(c->settings.useOwnServer);
        tap(warning->cancelButton());
        settle();
        EXPECT_FALSE(c->settings.useOwnServer);
        // A refusal is not remembered as an answer: saving again asks again, and this time it is
        // confirmed.
        tap(section->saveButton());
        tap(form->warning()->confirmButton());
        settle();
        EXPECT_TRUE(c->settings.useOwnServer);
        EXPECT_EQ(c->settings.ownServer.address, QString::fromUtf8(t.address));
    }
}

TEST_F(EngineSectionTest, AnAddressOrModelMissingIsSaidAndNothingSaved)
{
    openServerForm();
    // The first case has a model but no scheme in its address, the second a complete address but
    // no model, so each message has a single cause.
    for (const auto& [address, model, said] :
         {std::tuple{"192.168.1.20:8080", "llama", "Escribe la dirección de tu servidor con http:// o https:// delante."},
          std::tuple{"http://192.168.1.20:8080", "",
                     "Elige o escribe el modelo que Quib debe usar en tu servidor."}}) {
        type(QString::fromUtf8(address), QString::fromUtf8(model));
        tap(section->saveButton());
        EXPECT_EQ(form->statusLine()->text(), QString::fromUtf8(said));
        EXPECT_TRUE(form->statusLine()->isVisibleTo(view.get()));
        EXPECT_FALSE(c->settings.useOwnServer);
    }
}

TEST_F(EngineSectionTest, TheModelComesFromTheServersListOrIsTyped)
{
    openServerForm();
    type(QStringLiteral("http://192.168.1.20:8080"), QString(), QStringLiteral("sk-list"));
    script.models = {QStringLiteral("qwen2.5-7b-instruct"), QStringLiteral("llama-3.1-8b")};
    QTest::mouseClick(form->refreshButton(), Qt::LeftButton);
    settle();
    // Closes the drop-down in case the arriving list opened it, so it does not cover the clicks
    // that follow.
    form->modelBox()->hidePopup();
    ASSERT_EQ(form->modelBox()->count(), 2);
    EXPECT_EQ(form->modelBox()->itemText(1), QStringLiteral("llama-3.1-8b"));
    // No model had been typed, so the first of the list is taken.
    EXPECT_EQ(form->modelBox()->currentText(), QStringLiteral("qwen2.5-7b-instruct"));
    // The key comes from the field as typed, before any saving, so the list can be fetched while
    // the form is still being filled in.
    EXPECT_EQ(script.keysSeen, QStringList{QStringLiteral("sk-list")});

    script.models.clear();  // a server that keeps no list
    QTest::mouseClick(form->refreshButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(form->statusLine()->text(),
              QStringLiteral("Tu servidor no da una lista de modelos: escribe el nombre del modelo."));
    // With no list to choose from, the name can still be typed.
    EXPECT_TRUE(form->modelBox()->isEditable());

    script.modelsFailure = QStringLiteral("Tu servidor no aceptó la clave. Revísala en los ajustes.");
    QTest::mouseClick(form->refreshButton(), Qt::LeftButton);
    settle();
    // The failure's own text is shown, not a general message in its place.
    EXPECT_EQ(form->statusLine()->text(), *script.modelsFailure);
}

TEST_F(EngineSectionTest, TheCheckShowsALinePerFindingAndOffersTrustOnlyForAnUntrustedCertificate)
{
    openServerForm();
    type(QStringLiteral("https://quib-gpu.lan:8443"), QStringLiteral("llama"), QStringLiteral("sk-tls"));
    // No fingerprint in this first answer, so a passing check must not bring up the question of
    // trust.
    script.check.lines = {{true, QStringLiteral("Tu servidor responde.")},
                          {true, QStringLiteral("La clave es correcta.")}};
    tap(form->testButton());
    EXPECT_EQ(form->checkLines(), (QStringList{QStringLiteral("✔ Tu servidor responde."),
                                               QStringLiteral("✔ La clave es correcta.")}));
    EXPECT_FALSE(form->trustBox()->isVisibleTo(view.get()));
    EXPECT_FALSE(form->statusLine()->isVisibleTo(view.get()));

    // Five times twelve characters and four more make 64, the length of a SHA-256 digest in
    // hexadecimal.
    const QString fingerprint = QStringLiteral("0a1b2c3d4e5f").repeated(5) + QStringLiteral("0a1b");
    script.check.lines = {{false, QStringLiteral("El certificado de quib-gpu.lan no es de confianza.")}};
    script.check.untrustedFingerprint = fingerprint;
    script.check.host = QStringLiteral("quib-gpu.lan");
    tap(form->testButton());
    EXPECT_EQ(form->checkLines(),
              QStringList{QStringLiteral("✘ El certificado de quib-gpu.lan no es de confianza.")});
    ASSERT_TRUE(form->trustBox()->isVisibleTo(view.get()));
    EXPECT_TRUE(form->trustText()->text().contains(QStringLiteral("quib-gpu.lan")));
    // The digits are shown in capitals and in pairs: "0a1b2c3d4e5f0a" becomes
    // "0A:1B:2C:3D:4E:5F:0A", which is easier to compare by eye.
    EXPECT_TRUE(form->trustText()->text().contains(QStringLiteral("0A:1B:2C:3D:4E:5F:0A")));
    EXPECT_TRUE(form->statusLine()->isVisibleTo(view.get()));
    // Being shown the certificate changes nothing; it is the tap on the trust button below that
    // stores it.
    EXPECT_TRUE(c->settings.ownServer.trustedFingerprint.isEmpty());

    // Cleared as a whole, so the fingerprint and host of the failed check do not stay in the next
    // answer.
    script.check = {};
    script.check.lines = {{true, QStringLiteral("Tu servidor responde.")}};
    tap(form->trustButton());
    // Kept with its address, and the check runs again trusting it.
    EXPECT_EQ(c->settings.ownServer.trustedFingerprint, fingerprint);
    EXPECT_EQ(c->settings.ownServer.address, QStringLiteral("https://quib-gpu.lan:8443"));
    // Two taps on the test button and the check that trusting starts by itself. The second went
    // out without a fingerprint, the third with it.
    ASSERT_EQ(script.checked.size(), 3u);
    EXPECT_TRUE(script.checked[1].trustedFingerprint.isEmpty());
    EXPECT_EQ(script.checked[2].trustedFingerprint, fingerprint);
    EXPECT_FALSE(form->trustBox()->isVisibleTo(view.get()));

    // The trust belongs to that address: another one is checked without it. What was found is
    // gone as soon as the address is edited.
    form->addressField()->selectAll();
    // Typed over the selection key by key, as a user would, so the form sees edits and not just a
    // value set from code.
    QTest::keyClicks(form->addressField(), QStringLiteral("https://otro.lan:8443"));
    EXPECT_EQ(form->checkLines(), QStringList());
    tap(form->testButton());
    // The fingerprint is still stored for the first address, so sending it here would extend the
    // trust to a host nobody accepted.
    EXPECT_TRUE(script.checked.back().trustedFingerprint.isEmpty());
}

TEST_F(EngineSectionTest, WipingQuibsDataRemovesTheKeyFile)
{
    ASSERT_TRUE(runTask(c->secrets().writeKey(QStringLiteral("sk-wiped"))));
    const QString keyFile = paths.configDir() + QStringLiteral("/server-key");
    // Makes sure the file was there to begin with; otherwise its absence after the wipe would
    // prove nothing.
    ASSERT_TRUE(QFile::exists(keyFile));
    runTask(c->wipeAllData());
    EXPECT_FALSE(QFile::exists(keyFile));
    // Asked through the same controller, so a copy of the key kept in memory would be noticed too.
    EXPECT_EQ(runTask(c->secrets().readKey()), std::nullopt);
}
