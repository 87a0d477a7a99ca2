// The overlay: Quib with the bubble, the consent card, "Dar permisos" and the input row above.
#include "app/components/bubble.h"
#include "app/components/bubble_text.h"
#include "app/components/quib_pill.h"
#include "app/screens/character_area.h"
#include "app/screens/consent_card.h"
#include "app/screens/fade_scale_effect.h"
#include "app/screens/input_row.h"
#include "app/screens/overlay_view.h"
#include "app/screens/round_icon_button.h"
#include "app/screens/scrolling_text.h"
#include "app/services/settings.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/screens/animation_clock.h"
#include "tests/app/screens/screen_helpers.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

using namespace quib;
using namespace quib::test;

namespace {

// Drives an OverlayView through the controller it is built on: a test sets fields of `c`, calls
// open() or notify(), then checks visibility, geometry, texts or painted pixels. Input runs the
// other way, as clicks, keys and enter events sent to the widgets change controller state or reach
// the host, and the test reads that back. Two kinds of time are moved by hand: AnimationClock for
// what is drawn, and the fixture's `clock` for delays such as hold-to-talk. open() has to come
// before notify(), which works on the view that open() made.
class OverlayTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the next two lines write through `c`. They give each test a
        // ready Quib with no hearing trouble, so a test about the hearing button has to set the
        // problem itself.
        ControllerFixture::SetUp();
        c->phase = Phase::ready;
        c->hearingProblem = HearingProblem::none;
    }
    void TearDown() override
    {
        // The view was built on `*c`, so it is destroyed before the base takes its own state down.
        view.reset();
        ControllerFixture::TearDown();
    }
    // Builds the view for the controller's state in a window of the mode's size.
    void open(QSize size)
    {
        // A second open() constructs the new view before the old one is destroyed, so two views
        // share the controller for a moment. Widget pointers taken from the earlier view dangle
        // afterwards and must be fetched again.
        view = std::make_unique<OverlayView>(*c);
        shot = showAndPaint(*view, size);
    }
    // The controller notifies; the root view would refresh this view.
    void notify(QSize size)
    {
        // No root view exists here, so the refresh is called by hand. The order is state first,
        // then size, then settle(), so that the grab shows the new state laid out in the new
        // window.
        c->notifyListeners();
        view->refresh();
        view->resize(size);
        settle();
        shot = view->grab().toImage();
    }
    // isVisibleTo() looks at the hidden flags from the widget up to the view, so the answer does
    // not depend on the view's own window being on screen.
    bool shown(QWidget* w) const { return w->isVisibleTo(view.get()); }

    std::unique_ptr<OverlayView> view;
    // The picture from the last open() or notify(). A test that moves the animation on afterwards
    // has to grab again.
    QImage shot;
};

// Takes the shared pointer by value, so the coroutine frame keeps the completer alive while it
// waits.
QCoro::Task<Consent> answerOf(std::shared_ptr<Completer<std::optional<Consent>>> completer)
{
    const std::optional<Consent> answer = co_await completer->wait();
    // Needs a completer that was given an actual answer, because the optional is dereferenced
    // without a check.
    co_return *answer;
}

TEST_F(OverlayTest, CompactShowsOnlyQuibInATransparentWindow)
{
    // Made before open(), so that the entrance started there runs on this clock.
    AnimationClock time;
    open({220, 200});
    time.advance(1200);  // past the entrance
    // The shot from open() dates from the start of the entrance, when Quib is still at opacity 0,
    // so the later checks on ink need a new one.
    shot = view->grab().toImage();
    EXPECT_TRUE(shown(view->character()));
    EXPECT_FALSE(shown(view->bubble()));
    EXPECT_FALSE(shown(view->consentCard()));
    EXPECT_FALSE(shown(view->grantButton()));
    EXPECT_FALSE(shown(view->inputRow()));
    EXPECT_EQ(view->character()->pill()->pillSize(), 150);
    EXPECT_TRUE(drewSomething(shot));
    // A corner pixel with alpha 0 shows that the window paints no background of its own.
    EXPECT_EQ(qAlpha(shot.pixel(1, 1)), 0);
    // Quib sits in the bottom-right corner.
    const QRect pill(view->character()->pill()->mapTo(view.get(), QPoint()), view->character()->pill()->size());
    // QRect::right() is x + width - 1, so 219 is the last column of this 220 px window and 199 its
    // last row. The pill must end within 19 px of the right edge and 13 px of the bottom.
    EXPECT_GT(pill.right(), 200);
    EXPECT_GT(pill.bottom(), 185);
}

TEST_F(OverlayTest, BubbleShowsSpeechOrWhatWasHeard)
{
    // Heard words win over the bubble's speech and get the microphone mark. With nothing heard,
    // the speech is shown as it is.
    const struct {
        const char* bubble;
        const char* heard;
        const char* shown;
    } cases[] = {
        {"¡Hola de nuevo!", "", "¡Hola de nuevo!"},
        {"¡Hola de nuevo!", "abre safari", "🎙  abre safari"},
        {"", "abre safari", "🎙  abre safari"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(OverlayView::shownText(QString::fromUtf8(k.bubble), QString::fromUtf8(k.heard), false),
                  QString::fromUtf8(k.shown));

    c->bubble = QStringLiteral("¡Hola de nuevo!");
    open({400, 360});
    ASSERT_TRUE(shown(view->bubble()));
    EXPECT_EQ(view->bubbleText()->text(), QStringLiteral("¡Hola de nuevo!"));
    EXPECT_FALSE(view->bubble()->isCentered());
    // QRect::bottom() is the last row inside the rectangle. A bubble ending at row 99 over a
    // character starting at 100 gives 99 < 101, and the + 1 also lets the two share a single row.
    EXPECT_LT(view->bubble()->geometry().bottom(), view->character()->geometry().top() + 1);
    EXPECT_GT(view->bubble()->geometry().right(), 380);

    // The bubble text is left in place, so this also shows on the live widget that heard words
    // take precedence.
    c->heard = QStringLiteral("abre safari");
    notify({400, 360});
    EXPECT_EQ(view->bubbleText()->text(), QStringLiteral("🎙  abre safari"));
    EXPECT_TRUE(visibleTexts(view.get()).contains(QStringLiteral("🎙  abre safari")));
}

TEST_F(OverlayTest, LongTextScrollsPast250Px)
{
    c->bubble = QStringLiteral("Hola. ").repeated(200);
    open({400, 700});
    EXPECT_TRUE(view->bubbleText()->isScrolling());
    // The height is cut to whole lines, so it ends up to one line short of the limit. With a step
    // of 22 px, eleven lines make 242, which lies between 228 and 250.
    const double line = view->bubbleText()->label()->lineStep();
    EXPECT_LE(view->bubbleText()->height(), 250);
    EXPECT_GT(view->bubbleText()->height(), 250 - line);
    // A smaller window scrolls sooner: Quib keeps its place in the corner.
    notify({400, 360});
    EXPECT_TRUE(view->bubbleText()->isScrolling());
    // More than a line under the limit, so here it is the window that decides the height and not
    // the 250 px.
    EXPECT_LT(view->bubbleText()->height(), 250 - line);
    EXPECT_LE(view->character()->geometry().bottom(), 360);
    EXPECT_GE(view->character()->geometry().top(), view->bubble()->geometry().bottom() - 1);
    // The same view has to come back from scrolling to a plain short bubble, giving up the height
    // it had taken.
    c->bubble = QStringLiteral("Vale.");
    notify({400, 360});
    EXPECT_FALSE(view->bubbleText()->isScrolling());
    EXPECT_LT(view->bubbleText()->height(), 60);
}

// A bubble that scrolls shows whole lines: the last visible line is never cut in half, at the
// top, at the bottom or after a turn of the wheel.
TEST_F(OverlayTest, AScrollingBubbleShowsWholeLinesOnly)
{
    c->bubble = QStringLiteral("He abierto Firefox y he buscado recetas de tortilla de patatas. ").repeated(12);
    // The tallest window leaves room for the 250 px limit to decide the height, while the lowest
    // one squeezes the bubble below it. Both ways must round to whole lines.
    for (QSize window : {QSize(400, 360), QSize(400, 430), QSize(400, 700)}) {
        open(window);
        // Fetched in each round, since open() has just replaced the view.
        ScrollingText* text = view->bubbleText();
        ASSERT_TRUE(text->isScrolling()) << window.height();
        const double line = text->label()->lineStep();
        // Measures how far `px` is from the nearest multiple of the line step and accepts less
        // than one pixel, because the step can be fractional while widget heights are integers.
        // With a step of 20.5, 225 is 0.5 px from eleven lines and passes; 215 is 10 px from ten
        // lines and fails.
        const auto whole = [&](double px) { return std::abs(px / line - std::round(px / line)) * line < 1; };
        EXPECT_TRUE(whole(text->viewport()->height())) << text->viewport()->height() << " px for lines of " << line;
        QScrollBar* bar = text->verticalScrollBar();
        // The limit of 60 turns ends the loop if the wheel stops moving the bar; the check after
        // the loop then fails.
        for (int turn = 0; turn < 60 && bar->value() < bar->maximum(); ++turn) {
            // An angle delta of -120 is one notch of an ordinary wheel, downwards. The event goes
            // to the viewport, which is where a scroll area receives its wheel events.
            QWheelEvent wheel(QPointF(20, 20), text->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120),
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(text->viewport(), &wheel);
            // The end of the range is accepted even when it is no multiple of the step, as the bar
            // cannot go further.
            EXPECT_TRUE(whole(bar->value()) || bar->value() == bar->maximum()) << bar->value();
        }
        EXPECT_EQ(bar->value(), bar->maximum());  // down to the end of the text
        // The range ends exactly with the label: a label of 600 px in a viewport of 200 px gives a
        // maximum of 400. A larger maximum would scroll into blank space.
        EXPECT_EQ(bar->maximum() + text->viewport()->height(), text->label()->height());
    }
}

// A reply that grows sentence by sentence past the bubble's height shows its newest line; a new
// text starts again from its top.
TEST_F(OverlayTest, AGrowingBubbleKeepsItsNewestLineInView)
{
    const QString sentence = QStringLiteral("He abierto Firefox y he buscado recetas de tortilla de patatas.");
    c->bubble = sentence;
    open({400, 360});
    for (int i = 0; i < 8; ++i) {
        // Each text begins with the whole previous one, which is what makes it a reply that grows
        // and not a new text.
        c->bubble += QLatin1Char(' ') + sentence;
        notify({400, 360});
    }
    // notify() keeps the view, so this pointer is still good after the next one.
    QScrollBar* bar = view->bubbleText()->verticalScrollBar();
    ASSERT_TRUE(view->bubbleText()->isScrolling());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The end is the text's last line, not empty space below it.
    const BubbleText* label = view->bubbleText()->label();
    EXPECT_EQ(label->height(), label->heightForWidth(view->bubbleText()->viewport()->width()));
    // The text gets longer but no longer begins with the old one, so it counts as new and the bar
    // returns to 0. Length alone must not be taken for growth.
    c->bubble = QStringLiteral("Otra cosa. ") + c->bubble;
    notify({400, 360});
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(OverlayTest, PendingConsentHidesEverythingElse)
{
    // Everything that could show a bubble, the hearing button or the input row is switched on
    // first, so their absence can be put down to the pending consent.
    c->bubble = QStringLiteral("Voy a hacerlo");
    c->heard = QStringLiteral("abre safari");
    c->hearingProblem = HearingProblem::noMicrophone;
    c->inputOpen = true;
    c->pendingConsent = ConsentRequest{QStringLiteral("Safari"), QStringLiteral("hacer clic en")};
    open({400, 450});
    EXPECT_TRUE(shown(view->consentCard()));
    EXPECT_FALSE(shown(view->bubble()));
    EXPECT_FALSE(shown(view->grantButton()));
    EXPECT_FALSE(shown(view->inputRow()));
    const QStringList texts = visibleTexts(view.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("¿Me das permiso para hacer clic en «Safari»?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("También puedes decírmelo con la voz.")));
    EXPECT_FALSE(texts.contains(QStringLiteral("🎙  abre safari")));
    // The four answers wrap onto a second line in the overlay's width.
    const auto& buttons = view->consentCard()->buttons();
    ASSERT_EQ(buttons.size(), 4u);
    // Sharing one row would give the first and last buttons the same top.
    EXPECT_GT(buttons[3]->geometry().top(), buttons[0]->geometry().top());
    for (OrangeButton* b : buttons)
        EXPECT_LE(b->mapTo(view.get(), QPoint(b->width(), 0)).x(), 400);

    const struct {
        const char* label;
        bool outlined;
        Consent consent;
    } answers[] = {{"Sí, esta vez", false, Consent::once},
                   {"Sí, siempre", false, Consent::always},
                   {"No ahora", true, Consent::no},
                   {"Nunca", true, Consent::never}};
    for (const auto& a : answers) {
        // Each round needs a new request with its own completer, since the one before has already
        // been answered.
        c->pendingConsent = ConsentRequest{QStringLiteral("Safari"), QStringLiteral("escribir en")};
        // Held apart from the request, so the answer can still be read if the tap empties
        // pendingConsent.
        const auto completer = c->pendingConsent->completer;
        notify({400, 450});
        OrangeButton* b = findButton(view.get(), QString::fromUtf8(a.label));
        ASSERT_NE(b, nullptr) << a.label;
        EXPECT_EQ(b->isOutlined(), a.outlined);
        tap(b);
        // Checked before the answer is awaited: on an open completer answerOf() would have nothing
        // to return.
        ASSERT_TRUE(completer->completed()) << a.label;
        EXPECT_EQ(runTask(answerOf(completer)), a.consent) << a.label;
    }
}

TEST_F(OverlayTest, TheConsentWindowIsTallEnoughForTheWholeCard)
{
    // 8 characters of prefix and 12 times 28 make 344, more than the 280 that a confirmation's
    // detail is expected to keep, so the card is tested with its detail at full length.
    const QString longText = QStringLiteral("Texto: «") + QStringLiteral("nos vemos mañana a las diez ").repeated(12);
    // The cases mix short and long names, details and both kinds of question, because each of
    // these changes the height that the card needs.
    const ConsentRequest requests[] = {
        ConsentRequest{QStringLiteral("Firefox"), QStringLiteral("tocar")},
        ConsentRequest{QStringLiteral("Visor de documentos de la oficina"), QStringLiteral("escribir"), longText},
        ConsentRequest{QStringLiteral("Firefox"), QStringLiteral("tocar"),
                       QStringLiteral("Donde pone: «Acepto los términos y condiciones de uso y la "
                                      "política de privacidad»"),
                       ConsentKind::confirmation},
        ConsentRequest{QStringLiteral("Gedit"), QStringLiteral("escribir"), longText, ConsentKind::confirmation},
    };
    open({400, 450});
    // As the root view does: the view shows the new state before the window is sized for it.
    QObject::connect(c.get(), &QuibController::changed, view.get(), &OverlayView::refresh);
    for (const ConsentRequest& request : requests) {
        SCOPED_TRACE(request.detail.left(40).toStdString());
        c->pendingConsent = request;
        c->notifyListeners();
        drainEvents();
        // The size comes from the controller and not from the test: it has to be enough for
        // whatever the card asks for at its width.
        const QSize window = c->winSize.toSize();
        EXPECT_GE(window.height(), 450);
        view->resize(window);
        settle();
        // The card gets all the height it asks for, and its buttons lie inside it.
        ConsentCard* card = view->consentCard();
        // heightForWidth() is asked for the width the card really got, since wrapped text needs
        // more height in a narrower card.
        EXPECT_GE(card->height(), card->heightForWidth(card->width()));
        EXPECT_GE(card->mapTo(view.get(), QPoint()).y(), 0);
        // A confirmation hides two of the answers, and hidden buttons are skipped because their
        // position means nothing.
        for (OrangeButton* b : card->buttons())
            if (shown(b))
                EXPECT_TRUE(card->rect().contains(QRect(b->mapTo(card, QPoint()), b->size())))
                    << b->label().toStdString() << " in a window " << window.height() << " high";
    }
}

TEST_F(OverlayTest, AConfirmationShowsWhatWillHappenAndAsksOnlyYesOrNo)
{
    // Long enough to be cut, and the application name holds markup, which has to appear as typed
    // instead of turning into bold text.
    const QString text = QString(300, QLatin1Char('x'));
    c->pendingConsent = ConsentRequest{QStringLiteral("<b>Gedit</b>"), QStringLiteral("escribir"),
                                       QStringLiteral("Texto: «") + text + QStringLiteral("»"),
                                       ConsentKind::confirmation};
    open({400, 450});
    ConsentCard* card = view->consentCard();
    EXPECT_EQ(card->questionLabel()->text(), QStringLiteral("¿Me das permiso para escribir «<b>Gedit</b>»?"));
    EXPECT_EQ(card->questionLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown(card->detailLabel()));
    // The 280 characters kept are the 8 of the prefix and 272 of the 300 x's. The ellipsis follows
    // them, and the closing quote is lost in the cut.
    EXPECT_EQ(card->detailLabel()->text(), (QStringLiteral("Texto: «") + text).left(280) + QChar(0x2026));
    EXPECT_TRUE(visibleTexts(view.get()).contains(
        QStringLiteral("Te lo pregunto otra vez porque acabo de leer algo que no has escrito tú. También puedes decírmelo con la voz.")));
    // Collects the labels in the order of buttons(), so both the choice of answers and their order
    // are checked.
    QStringList answers;
    for (OrangeButton* b : card->buttons())
        if (shown(b))
            answers << b->label();
    EXPECT_EQ(answers, QStringList({QStringLiteral("Sí, esta vez"), QStringLiteral("No ahora")})) << answers.join(" / ").toStdString();

    // The next standing question has all four answers and no detail again.
    c->pendingConsent = ConsentRequest{QStringLiteral("Gedit"), QStringLiteral("ver")};
    // The card is reused for the new request, so what the confirmation hid or showed has to be
    // undone by the refresh.
    notify({400, 450});
    EXPECT_FALSE(shown(card->detailLabel()));
    int visible = 0;
    for (OrangeButton* b : card->buttons())
        visible += shown(b) ? 1 : 0;
    EXPECT_EQ(visible, 4);
}

// The button under the bubble helps with what keeps Quib from hearing, and only while it does.
TEST_F(OverlayTest, TheHearingButtonOpensTheSoundSettingsOrFetchesTheModelAgain)
{
    // The problem is not set directly here: the check derives it from the host's answer that the
    // microphone is denied.
    host.answerPermissions({{"microphone", "denied"}});
    runTask(c->checkHearing(true));
    open({400, 360});
    EXPECT_EQ(findButton(view.get(), QStringLiteral("Dar permisos")), nullptr);
    OrangeButton* fix = findButton(view.get(), QStringLiteral("Ajustes de sonido"));
    ASSERT_NE(fix, nullptr);
    EXPECT_TRUE(shown(fix));
    EXPECT_EQ(fix->icon(), Icon::mic);
    tap(fix);
    settle();
    // An assertion, because the next line dereferences the recorded call.
    ASSERT_NE(host.last("openSettings"), nullptr);
    EXPECT_EQ(host.last("openSettings")->arguments, channel::map({{"kind", "microphone"}}));

    // The model's download failed: the button offers a new one.
    c->hearingProblem = HearingProblem::speechModelNotFetched;
    notify({400, 360});
    EXPECT_TRUE(shown(view->grantButton()));
    EXPECT_EQ(view->grantButton()->label(), QStringLiteral("Descargar de nuevo"));
    EXPECT_EQ(view->grantButton()->icon(), Icon::download);

    // A look that finds everything in place takes the button away.
    host.answerPermissions({});
    // Put back by hand, so that the check which follows has a problem to clear.
    c->hearingProblem = HearingProblem::noMicrophone;
    runTask(c->checkHearing(false));
    notify({400, 360});
    EXPECT_EQ(c->hearingProblem, HearingProblem::none);
    EXPECT_FALSE(shown(view->grantButton()));
}

TEST_F(OverlayTest, InputRowSitsUnderTheBubbleAndKeepsFocus)
{
    c->bubble = QStringLiteral("Dime");
    c->inputOpen = true;
    open({400, 430});
    view->activateWindow();
    // hasFocus() is true only in the active window, so the window is made active before the
    // refresh whose focus is checked below.
    QApplication::setActiveWindow(view.get());
    notify({400, 430});
    ASSERT_TRUE(shown(view->inputRow()));
    ASSERT_TRUE(shown(view->bubble()));
    EXPECT_LT(view->bubble()->geometry().top(), view->inputRow()->geometry().top());
    EXPECT_LT(view->inputRow()->geometry().bottom(), view->character()->geometry().top() + 1);
    QLineEdit* field = view->inputRow()->field();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Escríbele a Quib…"));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(view->inputRow()->sendButton()->width(), 38);

    // The text survives a refresh; Return sends it and clears the field.
    QTest::keyClicks(field, QStringLiteral("hola"));
    notify({400, 430});
    EXPECT_EQ(field->text(), QStringLiteral("hola"));
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(field->text(), QString());
    // The list holds exactly one entry: the refresh in between sent nothing, and Return sent the
    // text once.
    EXPECT_EQ(submitted(), QStringList{QStringLiteral("hola")});

    // Closing the row hides the field without clearing it.
    QTest::keyClicks(field, QStringLiteral("luego"));
    c->inputOpen = false;
    notify({400, 360});
    EXPECT_FALSE(shown(view->inputRow()));
    EXPECT_EQ(field->text(), QStringLiteral("luego"));
}

TEST_F(OverlayTest, EscapeOrAClickElsewhereClosesTheRowAndKeepsWhatWasTyped)
{
    // The window's Escape (a key the window system delivers: the end-to-end test presses it).
    const auto pressEscape = [&] { emit view->findChild<QShortcut*>()->activated(); };
    QWidget elsewhere; // another window the user clicks into
    elsewhere.resize(100, 100);
    elsewhere.show();
    // Both ways of closing run the same steps on a new view, whose field starts empty.
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "click elsewhere");
        c->inputOpen = true;
        open({400, 430});
        QApplication::setActiveWindow(view.get());
        notify({400, 430});
        QLineEdit* field = view->inputRow()->field();
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("abre la"));
        if (byEscape)
            pressEscape();
        else {
            // Losing the active window does not close the row at once. The closing waits on the
            // fixture's clock, and 300 ms are enough for it.
            QApplication::setActiveWindow(&elsewhere);
            EXPECT_TRUE(c->inputOpen); // a loss of the keyboard that may come back at once
            clock.advance(Millis(300));
        }
        EXPECT_FALSE(c->inputOpen);
        notify({400, 360});
        EXPECT_FALSE(shown(view->inputRow()));

        // Opened again, what was typed is still there.
        c->toggleInput();
        notify({400, 430});
        EXPECT_EQ(field->text(), QStringLiteral("abre la"));
    }

    // While a click is being shown, Escape in Quib's window calls the click off and leaves the
    // row alone.
    c->showingClickTarget = true;
    pressEscape();
    drainEvents();
    EXPECT_TRUE(c->inputOpen);
    EXPECT_EQ(host.methods().count("hideClickFrame"), 1);
    c->showingClickTarget = false;
}

// Needs no controller: the row hands its text to the callback it was built with and then clears
// the field.
TEST(InputRow, SendButtonSendsEvenEmptyText)
{
    QStringList sent;
    InputRow row([&](QString text) { sent << text; });
    showAndPaint(row, {360, 72});
    QTest::mouseClick(row.sendButton(), Qt::LeftButton);
    // A list with one empty string, not an empty list: the callback did run.
    EXPECT_EQ(sent, QStringList{QString()});
    EXPECT_TRUE(row.field()->text().isEmpty());
    row.field()->setText(QStringLiteral("abre música"));
    QTest::mouseClick(row.sendButton(), Qt::LeftButton);
    EXPECT_EQ(sent, (QStringList{QString(), QStringLiteral("abre música")}));
    EXPECT_TRUE(row.field()->text().isEmpty());
}

TEST_F(OverlayTest, HoverRevealsSettingsAndPowerButtons)
{
    AnimationClock time;
    open({220, 200});
    CharacterArea* area = view->character();
    RoundIconButton* settingsButton = area->settingsButton();
    RoundIconButton* powerButton = area->powerButton();
    EXPECT_EQ(settingsButton->toolTip(), QStringLiteral("Ajustes"));
    EXPECT_EQ(powerButton->toolTip(), QStringLiteral("Apagar"));
    EXPECT_EQ(settingsButton->width(), 30);
    EXPECT_FALSE(settingsButton->isVisibleTo(area));
    // At Quib's top, left of all it draws, "Ajustes" above "Apagar".
    EXPECT_LT(settingsButton->geometry().right(), area->pill()->x());
    EXPECT_EQ(settingsButton->y(), area->pill()->headroom());
    EXPECT_LT(settingsButton->y(), powerButton->y());

    // Sent straight to the widget, so the test does not depend on where a real pointer is.
    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
    QApplication::sendEvent(area, &enter);
    EXPECT_TRUE(area->isHovered());
    // 90 ms falls inside the fade and 190 ms after its end. The wide bounds leave room for any
    // easing curve.
    time.advance(90);
    EXPECT_GT(area->buttonsOpacity(), 0.1);
    EXPECT_LT(area->buttonsOpacity(), 0.9);
    time.advance(100);
    EXPECT_DOUBLE_EQ(area->buttonsOpacity(), 1.0);
    EXPECT_TRUE(settingsButton->isVisibleTo(area));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area, &leave);
    time.advance(200);
    EXPECT_DOUBLE_EQ(area->buttonsOpacity(), 0.0);
    EXPECT_FALSE(powerButton->isVisibleTo(area));

    // The buttons are hidden again after the leave, so the pointer has to come back before one can
    // be clicked.
    QApplication::sendEvent(area, &enter);
    time.advance(200);
    QTest::mouseClick(settingsButton, Qt::LeftButton);
    EXPECT_TRUE(c->settingsOpen);
}

// Quib waves and shakes inside its area: no ink is cut at the sides at any moment of the wave,
// and none of it lies under the hover buttons.
TEST_F(OverlayTest, QuibsHandsAndShockLinesStayWholeAndClearOfTheButtons)
{
    AnimationClock time;
    open({220, 200});
    time.advance(1200);  // the entrance has landed
    CharacterArea* area = view->character();
    const QRect pill = area->pill()->geometry();
    const QRect buttons = area->settingsButton()->geometry().united(area->powerButton()->geometry());
    EXPECT_LT(buttons.right(), pill.left());
    // True if any pixel in column `x` is not fully transparent.
    const auto inkIn = [](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        return false;
    };
    for (Mood mood : {Mood::talking, Mood::shocked}) {
        area->setMood(mood);
        for (int frame = 0; frame < 60; ++frame) {  // 0.96 s, more than a whole wave
            time.advance(16);
            const QImage image = area->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            // Ink in the pill's first column would mean that the drawing touches its left edge,
            // where it would be cut or run on towards the buttons. The last column of the image
            // does the same for the right side.
            ASSERT_FALSE(inkIn(image, pill.left())) << int(mood) << " frame " << frame;
            ASSERT_FALSE(inkIn(image, image.width() - 1)) << int(mood) << " frame " << frame;
        }
    }
}

TEST_F(OverlayTest, TapTogglesInputAndDragMovesThePill)
{
    open({220, 200});
    QuibPill* pill = view->character()->pill();
    // The mouse events go to the character area, so the pill's centre is mapped into that widget's
    // coordinates.
    const QPoint centre = pill->mapTo(view->character(), pill->rect().center());
    QTest::mouseClick(view->character(), Qt::LeftButton, {}, centre);
    settle();
    EXPECT_TRUE(c->inputOpen);
    QTest::mouseClick(view->character(), Qt::LeftButton, {}, centre);
    settle();
    EXPECT_FALSE(c->inputOpen);

    // The drag follows this cursor. At the press it is (100, 100) inside the window, so with the
    // cursor at (1250, 700) the window's corner must be at (1150, 600).
    window.rect = QRectF(1200, 650, 220, 200);
    screen.cursor = QPointF(1300, 750);
    QTest::mousePress(view->character(), Qt::LeftButton, {}, centre);
    // A move event names no button of its own; the held one is passed in the set of buttons.
    const auto move = [&](QPoint to) {
        QMouseEvent e(QEvent::MouseMove, QPointF(to), view->character()->mapToGlobal(QPointF(to)),
                      Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view->character(), &e);
        settle();
    };
    move(centre + QPoint(10, 0));
    EXPECT_TRUE(c->dragging);
    clock.advance(Millis(100));
    screen.cursor = QPointF(1250, 700);
    move(centre + QPoint(-40, -50));
    EXPECT_EQ(window.rect.topLeft(), QPointF(1150, 600));
    QTest::mouseRelease(view->character(), Qt::LeftButton, {}, centre + QPoint(-40, -50));
    settle();
    EXPECT_FALSE(c->dragging);
    EXPECT_FALSE(c->inputOpen);  // a drag is not a tap
    // The window's right edge after the drag: 1150 + 220.
    EXPECT_DOUBLE_EQ(c->settings.anchorX, 1370);
}

TEST_F(OverlayTest, EntrancePlaysOnEachNewAppearCount)
{
    AnimationClock time;
    open({220, 200});
    CharacterArea* area = view->character();
    EXPECT_EQ(area->entrances(), 1);
    time.advance(1200);
    EXPECT_FALSE(area->isEntering());
    // The effect is taken off once the entrance is over and is not left on the pill.
    EXPECT_EQ(area->pill()->graphicsEffect(), nullptr);

    // A change of content and size must not replay the entrance; a new appearCount does that.
    c->bubble = QStringLiteral("algo");
    notify({400, 360});
    EXPECT_EQ(area->entrances(), 1);

    ++c->appearCount;
    notify({220, 200});
    EXPECT_EQ(area->entrances(), 2);
    ASSERT_TRUE(area->isEntering());
    auto* effect = qobject_cast<FadeScaleEffect*>(area->pill()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // The animation clock has not moved since the refresh, so the effect still shows the frame for
    // 0.
    EXPECT_DOUBLE_EQ(effect->opacity(), 0);
    EXPECT_DOUBLE_EQ(effect->scale(), 0.3);
    EXPECT_DOUBLE_EQ(effect->offset().x(), 120);
    // Raised again in the middle of an entrance: it starts over and is counted again.
    ++c->appearCount;
    notify({220, 200});
    EXPECT_EQ(area->entrances(), 3);
    time.advance(1100);
    EXPECT_FALSE(area->isEntering());

    // Scale is 0.3 + 0.7v and the shift 120(1 - v), both running past the ends when v overshoots:
    // 1.1 gives 1.07 and -12. Opacity is held between 0 and 1.
    const struct {
        double v, opacity, scale, dx;
    } frames[] = {{0, 0, 0.3, 120}, {0.5, 0.5, 0.65, 60}, {1, 1, 1, 0}, {1.1, 1, 1.07, -12}, {-0.1, 0, 0.23, 132}};
    for (const auto& f : frames) {
        const auto frame = CharacterArea::entranceFrame(f.v);
        EXPECT_NEAR(frame.opacity, f.opacity, 1e-9) << f.v;
        EXPECT_NEAR(frame.scale, f.scale, 1e-9) << f.v;
        EXPECT_NEAR(frame.dx, f.dx, 1e-9) << f.v;
    }
}

} // namespace

// Hold-to-talk on Quib itself: a press held still listens until let go; a tap stays a tap.
TEST_F(OverlayTest, InHoldToTalkAPressHeldOnQuibListensUntilLetGo)
{
    c->settings.holdToTalk = true;
    c->settings.speak = false;
    open({220, 200});
    QuibPill* pill = view->character()->pill();
    const QPoint centre = pill->mapTo(view->character(), pill->rect().center());

    QTest::mousePress(view->character(), Qt::LeftButton, {}, centre);
    // One millisecond short of the delay is not yet a hold; the next advance reaches it exactly.
    clock.advance(CharacterArea::kHoldDelay - Millis(1));
    EXPECT_FALSE(c->holding);
    clock.advance(Millis(1));
    settle();
    EXPECT_TRUE(c->holding);
    EXPECT_TRUE(c->listening);
    // Only a partial result has arrived when the button is let go, and the release must still turn
    // it into what the user said.
    host.send("speech", channel::map({{"kind", "partial"}, {"text", "qué hora es"}}));
    settle();
    QTest::mouseRelease(view->character(), Qt::LeftButton, {}, centre);
    settle();
    EXPECT_FALSE(c->holding);
    EXPECT_FALSE(c->inputOpen); // not a tap
    EXPECT_TRUE(recorded.contains(QStringLiteral("“qué hora es”")));

    // Time for the spoken turn to finish, so the click that follows meets an idle Quib.
    clock.advance(Millis(8000)); // that turn ends
    settle();
    QTest::mouseClick(view->character(), Qt::LeftButton, {}, centre);
    settle();
    EXPECT_TRUE(c->inputOpen);
    EXPECT_FALSE(c->listening);
}

TEST_F(OverlayTest, APausedQuibWearsACrossedOutEar)
{
    AnimationClock time;
    open({220, 200});
    time.advance(1200); // the entrance has landed
    EXPECT_FALSE(view->character()->pill()->listenPaused());
    // The animation clock stands still between this picture and the next, so a difference comes
    // from the pause and not from movement.
    const QImage listening = view->character()->pill()->grab().toImage();
    c->setListening(false);
    notify({220, 200});
    EXPECT_TRUE(view->character()->pill()->listenPaused());
    EXPECT_NE(view->character()->pill()->grab().toImage(), listening);
    c->setListening(true);
    notify({220, 200});
    EXPECT_FALSE(view->character()->pill()->listenPaused());
}
