// The permissions list: statuses from the host once a second, asking one or all.
#include "app/screens/permissions_list.h"
#include "tests/app/controller/controller_fixture.h"
#include "tests/app/screens/screen_helpers.h"

using namespace quib;
using namespace quib::test;

namespace {

// Runs a PermissionsList against the fixture's host and clock: a test sets the host's answers,
// lets the list ask, and checks both the recorded calls and what the rows show. Nothing arrives
// until settle() runs, and a periodic refresh also needs the clock moved on by a second. So the
// usual order is to set the answers, open() the list, settle, and then advance and settle for each
// later refresh. Many tests clear host.calls before the step they measure, so that the counts
// belong to that step alone.
class PermissionsListTest : public ControllerFixture {
protected:
    void TearDown() override
    {
        // The list works with the fixture's clock, so it goes before the base is torn down.
        list.reset();
        ControllerFixture::TearDown();
    }
    void open()
    {
        // Does not settle, so a caller can still look at the list before the first answers are in.
        list = std::make_unique<PermissionsList>(clock);
        list->resize(520, 420);
        list->show();
    }
    // Calls of `method` with their "kind", in order.
    QStringList kinds(const QString& method) const
    {
        QStringList out;
        for (const auto& call : host.calls)
            if (call.method == method)
                out << *call.arguments[QStringLiteral("kind")].toString();
        return out;
    }
    int shownChecks() const
    {
        // A green check is recognised by its tooltip. Hidden ones are left out, so the result is
        // the number of rows shown as granted.
        int n = 0;
        for (QWidget* w : list->findChildren<QWidget*>())
            if (w->toolTip() == QLatin1String("Concedido") && w->isVisibleTo(list.get()))
                ++n;
        return n;
    }
    int shownAllow() const
    {
        // Counts shown buttons only, since a granted row keeps its button but hides it.
        int n = 0;
        for (OrangeButton* b : list->findChildren<OrangeButton*>())
            n += b->label() == QLatin1String("Permitir") && b->isVisibleTo(list.get());
        return n;
    }

    std::unique_ptr<PermissionsList> list;
};

TEST_F(PermissionsListTest, RowsInOrderAndNothingKnownBeforeTheFirstAnswer)
{
    open();
    // Before any answer: every row offers "Permitir" and "Permitir todos" is absent.
    EXPECT_TRUE(list->statuses().isEmpty());
    EXPECT_EQ(shownAllow(), 4);
    EXPECT_EQ(findButton(list.get(), QStringLiteral("Permitir todos")), nullptr);
    const QStringList texts = visibleTexts(list.get());
    for (const char* t : {"Micrófono", "Para poder escucharte", "Reconocimiento de voz",
                          "Para entender lo que dices (en tu ordenador si es posible)", "Grabación de pantalla",
                          "Para ver y leer lo que hay en tu pantalla", "Accesibilidad",
                          "Para hacer clic y escribir cuando tú me lo pidas"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;

    settle();
    // Five kinds are asked for although four rows are shown: the fifth has a row only where the
    // desktop reports it as switched off.
    EXPECT_EQ(kinds(QStringLiteral("permissionStatus")),
              (QStringList{"microphone", "speech", "screen", "accessibility", "appAccessibility"}));
    // All granted: four green checks and no buttons at all.
    EXPECT_EQ(shownChecks(), 4);
    EXPECT_EQ(shownAllow(), 0);
    EXPECT_EQ(findButton(list.get(), QStringLiteral("Permitir todos")), nullptr);
    EXPECT_TRUE(drewSomething(list->grab().toImage()));
}

TEST_F(PermissionsListTest, RefreshesEverySecondWhileShown)
{
    host.answer("permissionStatus", "denied");
    open();
    settle();
    EXPECT_EQ(shownChecks(), 0);
    EXPECT_NE(findButton(list.get(), QStringLiteral("Permitir todos")), nullptr);

    // Granted in the system settings: green within a second, no action in the app.
    host.answer("permissionStatus", "granted");
    // Exactly one refresh period, so one refresh is enough to turn the rows green.
    clock.advance(Millis(1000));
    settle();
    EXPECT_EQ(shownChecks(), 4);
    EXPECT_EQ(findButton(list.get(), QStringLiteral("Permitir todos")), nullptr);

    // Gone: the timer stops with it.
    const int before = int(kinds(QStringLiteral("permissionStatus")).size());
    list.reset();
    // Long enough for three more refreshes, had the timer outlived the list.
    clock.advance(Millis(3000));
    settle();
    EXPECT_EQ(int(kinds(QStringLiteral("permissionStatus")).size()), before);
}

TEST_F(PermissionsListTest, AnswersAfterTheListIsGoneAreDropped)
{
    // Leaves the status requests without an answer, so the refresh is still suspended when the
    // list is destroyed.
    host.ignore("permissionStatus");
    open();
    settle();
    list.reset();   // a refresh is still waiting for the host
    host.answer("permissionStatus", "granted");
    settle();  // nothing touches the list that went away
    // There is no value to compare: the test passes by getting here without touching the destroyed
    // list.
    SUCCEED();
}

TEST_F(PermissionsListTest, AskOpensSystemSettingsWhenThatIsTheWay)
{
    // A denied kind leads to the system settings. For the screen and accessibility "notDetermined"
    // does so too, while for the microphone it does not. A granted kind opens nothing.
    const struct {
        const char* kind;
        const char* answer;
        bool opens;
    } cases[] = {
        {"microphone", "denied", true},
        {"microphone", "notDetermined", false},
        {"microphone", "granted", false},
        {"speech", "denied", true},
        {"screen", "notDetermined", true},
        {"screen", "granted", false},
        {"accessibility", "notDetermined", true},
    };
    open();
    settle();
    for (const auto& k : cases) {
        // Cleared in each round, so the calls counted below belong to this one ask.
        host.calls.clear();
        host.answer("requestPermission", k.answer);
        runTask(list->ask(QString::fromUtf8(k.kind)));
        settle();
        EXPECT_EQ(kinds(QStringLiteral("requestPermission")), QStringList{QString::fromUtf8(k.kind)});
        EXPECT_EQ(kinds(QStringLiteral("openSettings")),
                  k.opens ? QStringList{QString::fromUtf8(k.kind)} : QStringList{})
            << k.kind << " " << k.answer;
        // A refresh follows every ask.
        EXPECT_EQ(kinds(QStringLiteral("permissionStatus")).size(), 5) << k.kind;
    }
}

TEST_F(PermissionsListTest, AskAllGoesThroughTheMissingOnes600MsApart)
{
    host.answer("permissionStatus", "denied");
    // No request succeeds, so every missing kind stays missing and the whole sequence has to run.
    host.answer("requestPermission", "notDetermined");
    open();
    settle();
    host.calls.clear();
    tap(findButton(list.get(), QStringLiteral("Permitir todos")));
    // The first request goes out with the tap itself; the 600 ms lie between requests and not
    // before the first.
    EXPECT_EQ(kinds(QStringLiteral("requestPermission")), QStringList{"microphone"});
    clock.advance(Millis(599));
    settle();
    EXPECT_EQ(kinds(QStringLiteral("requestPermission")).size(), 1);
    clock.advance(Millis(1));
    settle();
    EXPECT_EQ(kinds(QStringLiteral("requestPermission")), (QStringList{"microphone", "speech"}));
    // Two of these steps bring the remaining kinds. The third is there to show that nothing
    // follows them.
    for (int i = 0; i < 3; ++i) {
        clock.advance(Millis(600));
        settle();
    }
    EXPECT_EQ(kinds(QStringLiteral("requestPermission")),
              (QStringList{"microphone", "speech", "screen", "accessibility"}));
    // Microphone and speech are absent, since "notDetermined" does not open the settings for them.
    EXPECT_EQ(kinds(QStringLiteral("openSettings")), (QStringList{"screen", "accessibility"}));
}

TEST_F(PermissionsListTest, RowButtonAsksItsOwnKindAndAskAllSkipsGrantedOnes)
{
    host.answer("permissionStatus", "denied");
    host.answer("requestPermission", "granted");
    open();
    settle();
    // Collects the buttons whether shown or not, which is why there are five and not four.
    std::vector<OrangeButton*> allow;
    for (OrangeButton* b : list->findChildren<OrangeButton*>())
        if (b->label() == QLatin1String("Permitir"))
            allow.push_back(b);
    ASSERT_EQ(allow.size(), 5u); // the last one's row is not shown: the desktop did not say it is off
    host.calls.clear();
    // Changed before the tap, so the refresh that follows the ask already finds everything
    // granted.
    host.answer("permissionStatus", "granted");
    // Index 2 is the third row, the screen.
    tap(allow[2]);
    EXPECT_EQ(kinds(QStringLiteral("requestPermission")), QStringList{"screen"});
    EXPECT_TRUE(kinds(QStringLiteral("openSettings")).isEmpty());
    EXPECT_EQ(shownChecks(), 4);

    host.calls.clear();
    // Everything is granted by now, so there is nothing left to ask for.
    runTask(list->askAll());
    EXPECT_TRUE(kinds(QStringLiteral("requestPermission")).isEmpty());
}

} // namespace

// Applications publishing what they show: a row only where the desktop has it switched off. Its
// button switches it on (no settings page to open), and it stays, checked, to show that it took.
TEST_F(PermissionsListTest, AppAccessibilityHasARowOnlyWhereSwitchedOff)
{
    const QString title = QStringLiteral("Accesibilidad de las aplicaciones");
    // The other kinds stay granted, so a row or button that appears can only come from this one.
    host.answerPermissions({{"appAccessibility", "unavailable"}});
    open();
    settle();
    EXPECT_FALSE(visibleTexts(list.get()).contains(title));
    EXPECT_EQ(shownAllow(), 0);
    EXPECT_EQ(findButton(list.get(), QStringLiteral("Permitir todos")), nullptr);

    host.answerPermissions({{"appAccessibility", "notDetermined"}});
    // The row has to appear in a list that is already open, through the ordinary refresh.
    clock.advance(Millis(1000));
    settle();
    const QStringList texts = visibleTexts(list.get());
    EXPECT_TRUE(texts.contains(title));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.contains(QStringLiteral("Las ventanas de Qt y Firefox que ya están abiertas"));
    })) << texts.join(" | ").toStdString();
    EXPECT_EQ(shownAllow(), 1);
    EXPECT_NE(findButton(list.get(), QStringLiteral("Permitir todos")), nullptr);

    host.calls.clear();
    host.answer("requestPermission", "granted");
    // Set before the tap, so the refresh after the request sees this kind as granted too.
    host.answerPermissions({});
    for (OrangeButton* b : list->findChildren<OrangeButton*>())
        if (b->label() == QLatin1String("Permitir") && b->isVisibleTo(list.get()))
            tap(b);
    settle();
    EXPECT_EQ(kinds(QStringLiteral("requestPermission")), QStringList{"appAccessibility"});
    EXPECT_TRUE(kinds(QStringLiteral("openSettings")).isEmpty());
    EXPECT_TRUE(visibleTexts(list.get()).contains(title));
    // Five here against four in the first test: a row that was once shown stays when granted,
    // while one that was granted from the start does not appear.
    EXPECT_EQ(shownChecks(), 5);
    EXPECT_EQ(shownAllow(), 0);
}

TEST_F(PermissionsListTest, OnWaylandEachRowSaysWhichDesktopDialogToExpect)
{
    // Builds a new list for each session answer and drops it again, so no text carries over from
    // one session to the next.
    const auto explanationsFor = [&](const channel::Value& session) {
        host.answer("desktopSession", session);
        open();
        settle();
        const QStringList texts = list->explanations();
        list.reset();
        return texts;
    };
    const QStringList plain{"Para poder escucharte", "Para entender lo que dices (en tu ordenador si es posible)",
                            "Para ver y leer lo que hay en tu pantalla",
                            "Para hacer clic y escribir cuando tú me lo pidas"};
    EXPECT_EQ(explanationsFor(channel::map({{"session", "x11"}, {"globalShortcuts", true}})), plain);
    // An empty value stands for a host that gives no session, and the texts then fall back to the
    // plain ones.
    EXPECT_EQ(explanationsFor(channel::Value()), plain);  // a host that does not tell

    const QStringList wayland = explanationsFor(channel::map({{"session", "wayland"}, {"globalShortcuts", false}}));
    // An assertion, because the rows are indexed below.
    ASSERT_EQ(wayland.size(), 4);
    EXPECT_EQ(wayland.mid(0, 2), plain.mid(0, 2));
    // The plain explanation stays at the front and the hint about the dialog is added to it.
    EXPECT_TRUE(wayland[2].startsWith(plain[2]) && wayland[2].contains(QStringLiteral("capturas de la pantalla")))
        << qPrintable(wayland[2]);
    EXPECT_TRUE(wayland[3].startsWith(plain[3]) && wayland[3].contains(QStringLiteral("control remoto")))
        << qPrintable(wayland[3]);
}

TEST_F(PermissionsListTest, OnWaylandARefusalIsShownOnItsRowUntilGranted)
{
    // Rows are addressed by position: 2 is the screen and 3 is accessibility.
    const auto refusedShown = [&](int row) { return list->explanations()[row].contains(PermissionsList::refusedByDesktop()); };
    host.answer("desktopSession", channel::map({{"session", "wayland"}, {"globalShortcuts", true}}));
    host.answer("permissionStatus", "notDetermined");
    open();
    settle();
    EXPECT_FALSE(refusedShown(2));

    // On Wayland a request that comes back as "notDetermined" counts as a refusal. The same status
    // from the refresh alone did not, as the check above shows.
    host.answer("requestPermission", "notDetermined");  // the desktop said no
    runTask(list->ask(QStringLiteral("screen")));
    settle();
    EXPECT_TRUE(refusedShown(2));
    // The refusal belongs to the row that was asked about; its neighbour is equally missing but
    // was not refused.
    EXPECT_FALSE(refusedShown(3));
    clock.advance(Millis(1000));  // the next refresh keeps it while not granted
    settle();
    EXPECT_TRUE(refusedShown(2));

    host.answer("permissionStatus", "granted");  // allowed later, from the desktop's own settings
    clock.advance(Millis(1000));
    settle();
    EXPECT_FALSE(refusedShown(2));
    // Only the refusal goes away; the hint about the dialog belongs to the session and stays.
    EXPECT_TRUE(list->explanations()[2].contains(QStringLiteral("capturas de la pantalla")));

    // Where nothing asks the user (X11), a "no" changes no text.
    list.reset();
    host.answer("desktopSession", channel::map({{"session", "x11"}, {"globalShortcuts", true}}));
    host.answer("permissionStatus", "notDetermined");
    open();
    settle();
    runTask(list->ask(QStringLiteral("accessibility")));
    settle();
    // Compared as a whole, so neither a refusal nor a Wayland hint may have been added.
    EXPECT_EQ(list->explanations()[3], QStringLiteral("Para hacer clic y escribir cuando tú me lo pidas"));
}
