// The Wayland services on this test's private session bus, against a portal of our own
// (test_portal) and against the real xdg-desktop-portal with test_portal as the desktop's
// backend: what they ask the desktop, and what they make of its answers.
#include "host/desktop_backend.h"
#include "host/wayland/bounded_roundtrip.h"
#include "host/wayland/portal_hotkey_source.h"
#include "host/wayland/portal_input_synth.h"
#include "host/wayland/portal_screen_source.h"
#include "host/wayland/wayland_backend.h"
#include "host/x11/screen_reader.h"
#include "tests/host/wayland/animated_disc.h"
#include "tests/support/input_wait.h"
#include "tests/support/real_portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

using namespace quib;
using namespace quib::test;

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Who answers the application: our test portal on its own, or the desktop's real portal
// (xdg-desktop-portal) forwarding to our test portal as the desktop's backend.
enum class Role { OwnPortal, RealPortal };

// GoogleTest appends this to the test name, as in
// Portals/Shortcuts.WithoutThePortalNothingIsRegistered/RealPortal, in place of an index. The
// names must be unique and made of letters, digits or underscores.
std::string roleName(const ::testing::TestParamInfo<Role>& info)
{
    return info.param == Role::OwnPortal ? "OwnPortal" : "RealPortal";
}

const QString kDesktopPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// Whether the portal keeps remote desktop sessions across runs (restore tokens). Ours does;
// xdg-desktop-portal 1.16 (RemoteDesktop version 1) drops persist_mode and hands out no token.
bool keepsSessions(Role role)
{
    if (role == Role::OwnPortal)
        return true;
    QDBusInterface properties(kDesktopPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
                              QStringLiteral("org.freedesktop.DBus.Properties"));
    const QDBusReply<QDBusVariant> version = properties.call(
        QStringLiteral("Get"), QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("version"));
    return version.isValid() && version.value().variant().toUInt() >= 2;
}

// The test portal, started with `arguments`; its record of calls is read line by line.
class Portal {
public:
    explicit Portal(Role role, QStringList arguments = {})
    {
        QStringList without;
        for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == QLatin1String("--without"))
                without << arguments[i + 1];
        if (role == Role::RealPortal)
            arguments << QStringLiteral("--backend") << test::kTestBackendName;
        process_.start(QStringLiteral(TEST_PORTAL), arguments);
        if (!waitFor(QStringLiteral("ready")))
            throw std::runtime_error("the test portal did not start");
        if (role == Role::RealPortal)
            frontend_.emplace(QProcessEnvironment::systemEnvironment(), without);
        if (!test::desktopPortalOnBus(QDBusConnection::sessionBus(), true))
            throw std::runtime_error("no desktop portal on the bus");
    }
    ~Portal()
    {
        frontend_.reset();
        process_.write("quit\n");
        if (!process_.waitForFinished(3000))
            process_.kill();
        (void)test::desktopPortalOnBus(QDBusConnection::sessionBus(), false);
    }
    // Waits until a recorded line equals `line`; true when it came.
    bool waitFor(const QString& line)
    {
        return QTest::qWaitFor([&] { return calls().contains(line); }, 10000);
    }
    // Every call recorded so far.
    QStringList calls()
    {
        record_ += QString::fromUtf8(process_.readAllStandardOutput());
        return record_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The calls after `count` of them, once `total` lines have come.
    QStringList callsFrom(qsizetype count, qsizetype total)
    {
        (void)QTest::qWaitFor([&] { return calls().size() >= total; }, 10000);
        return calls().mid(count);
    }
    void tell(const char* line) { process_.write(line); }
    // Where the portal saved its `n`th screen picture.
    QString shot(int n) const
    {
        return QDir::temp().filePath(QStringLiteral("test-portal-shot-%1-%2.png").arg(process_.processId()).arg(n));
    }

private:
    QProcess process_;
    // Empty for OwnPortal. Declared after process_, so it is destroyed first even when the
    // constructor throws.
    std::optional<test::RealPortal> frontend_;
    QString record_;
};

template <typename Outcome> std::optional<Outcome> await(const std::function<void(std::function<void(Outcome)>)>& start)
{
    std::optional<Outcome> outcome;
    start([&](Outcome o) { outcome = std::move(o); });
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 60000);
    return outcome;
}

// The same idea as await for callbacks with two arguments, but silence throws after ten seconds,
// so callers can unpack the pair without a check.
std::pair<bool, QString> requestAccess(const std::function<void(std::function<void(bool, QString)>)>& ask)
{
    std::optional<std::pair<bool, QString>> answer;
    ask([&](bool allowed, const QString& reason) { answer = std::pair(allowed, reason); });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
        throw std::runtime_error("no answer");
    return *answer;
}


// A desktop picture twice the size of our screen in points, with a line of text at a known place.
QString drawDesktop(const QTemporaryDir& dir)
{
    // The factor of two makes pixels and points differ, so a box reported in pixels by mistake
    // would fail the test. A screen of 800 × 600 points gives a picture of 1600 × 1200 pixels.
    const QSize pointSize = QGuiApplication::primaryScreen()->virtualGeometry().size();
    QImage image(pointSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text the same whatever resolution the screen reports.
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // With a QPoint, y is the baseline. No letter of this text reaches below it, so the bottom of
    // the recognized box should lie at y = 300.
    painter.drawText(QPoint(200, 300), QStringLiteral("Guardar cambios ahora"));
    painter.end();
    const QString path = dir.filePath(QStringLiteral("desktop.png"));
    image.save(path);
    return path;
}

} // namespace

TEST(SessionKind, WaylandWhenTheSessionSaysSoOrACompositorSocketIsNamed)
{
    struct Case {
        const char* type;
        const char* display;
        host::SessionKind kind;
    };
    const Case cases[] = {{"wayland", "", host::SessionKind::Wayland},
                          {"Wayland", "", host::SessionKind::Wayland},
                          {"", "wayland-0", host::SessionKind::Wayland},
                          {"x11", "wayland-1", host::SessionKind::Wayland},
                          {"x11", "", host::SessionKind::X11},
                          {"tty", "", host::SessionKind::X11},
                          {"", "", host::SessionKind::X11}};
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        if (*c.type)
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(c.type));
        if (*c.display)
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.display));
        EXPECT_EQ(host::sessionKindOf(environment), c.kind) << c.type << " " << c.display;
        EXPECT_EQ(host::makeDesktopBackend(environment)->kind(), c.kind);
    }
}

// Carries only the Role; each test builds its own Portal from GetParam().
struct ScreenPictures : ::testing::TestWithParam<Role> {};
INSTANTIATE_TEST_SUITE_P(Portals, ScreenPictures, ::testing::Values(Role::OwnPortal, Role::RealPortal), roleName);

TEST_P(ScreenPictures, ReadsTheSavedPictureLikeTheX11PathAndDeletesIt)
{
    QTemporaryDir dir;
    Portal portal(GetParam(), {QStringLiteral("--picture"), drawDesktop(dir)});
    auto owned = std::make_unique<PortalScreenSource>(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>());
    // Ownership moves into the reader below; this reference stays usable because the reader
    // outlives every use of it here.
    PortalScreenSource& source = *owned;
    std::vector<bool> grants;
    source.setOnGranted([&](bool granted) { grants.push_back(granted); });
    ScreenReader reader(std::move(owned));
    // Being able to capture depends on the portal offering Screenshot; being granted waits for a
    // picture that was really delivered.
    ASSERT_TRUE(reader.canCapture());
    EXPECT_FALSE(reader.granted());

    const auto outcome = await<OcrOutcome>([&](auto done) { reader.readText(done); });
    ASSERT_TRUE(outcome);
    // The message is evaluated only when the assertion fails, so std::get isn't tried on an
    // outcome that holds text.
    ASSERT_TRUE(std::holds_alternative<ScreenText>(*outcome)) << qPrintable(std::get<CaptureError>(*outcome).message);
    const ScreenText& text = std::get<ScreenText>(*outcome);
    const QSize points = QGuiApplication::primaryScreen()->virtualGeometry().size();
    EXPECT_DOUBLE_EQ(text.width, points.width());
    ASSERT_EQ(text.lines.size(), 1u);
    EXPECT_EQ(text.lines[0].t, "Guardar cambios ahora");
    // Drawn at (200, 300) in pixels, baseline; the box is in points, half of that.
    EXPECT_NEAR(text.lines[0].x, 100, 6);
    // The bottom edge is compared with the baseline: 300 pixels / 2 = 150 points.
    EXPECT_NEAR(text.lines[0].y + text.lines[0].h, 150, 8);
    EXPECT_TRUE(portal.calls().contains(QStringLiteral("Screenshot interactive=false,modal=false")));
    // The desktop's copy of the screen does not stay behind.
    EXPECT_FALSE(QFile::exists(portal.shot(1)));
    EXPECT_TRUE(source.granted());
    EXPECT_TRUE(reader.granted());
    // Exactly one notification is expected for the whole run.
    EXPECT_EQ(grants, std::vector<bool>{true});
}

TEST_P(ScreenPictures, RefusalsAndAMissingPortalAreToldInSpanish)
{
    QTemporaryDir dir;
    const QString picture = drawDesktop(dir);
    struct Case {
        const char* answer;
        const char* words;
    };
    for (const Case& c : {Case{"Screenshot=1", "cancelado"}, Case{"Screenshot=2", "no ha permitido"}}) {
        Portal portal(GetParam(), {QStringLiteral("--picture"), picture, QStringLiteral("--answer"),
                                   QString::fromLatin1(c.answer)});
        PortalScreenSource source(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>());
        const auto [allowed, reason] = requestAccess([&](auto done) { source.requestAccess(done); });
        EXPECT_FALSE(allowed) << c.answer;
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.words))) << qPrintable(reason);
        EXPECT_FALSE(source.granted());
        // Allowed in an earlier run, taken back since: no longer granted.
        source.setGranted(true);
        const auto taken = await<GrabOutcome>([&](auto done) { source.grab(done); });
        ASSERT_TRUE(taken && std::holds_alternative<CaptureError>(*taken));
        EXPECT_FALSE(source.granted()) << c.answer;
    }
    Portal portal(GetParam(), {QStringLiteral("--without"), QStringLiteral("Screenshot")});
    ScreenReader reader(
        std::make_unique<PortalScreenSource>(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>()));
    EXPECT_FALSE(reader.canCapture());
    const auto outcome = await<OcrOutcome>([&](auto done) { reader.readText(done); });
    ASSERT_TRUE(outcome && std::holds_alternative<CaptureError>(*outcome));
    const auto [allowed, reason] = requestAccess([&](auto done) { reader.requestAccess(done); });
    EXPECT_FALSE(allowed);
    EXPECT_TRUE(reason.contains(QStringLiteral("no ofrece"))) << qPrintable(reason);
}

// A Screenshot portal on a connection of its own that answers only when told, so that another
// connection on the bus can answer first.
class HeldPortal final : public QDBusVirtualObject {
public:
    HeldPortal() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("held-portal")))
    {
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this);
        registered_ = bus_.registerService(kDesktopPortal);
    }
    ~HeldPortal() override
    {
        bus_.unregisterService(kDesktopPortal);
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("held-portal"));
    }
    bool registered() const { return registered_; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Get")) {
            message.setDelayedReply(true);
            heldQuestions.push_back(message);
            return true;
        }
        if (message.member() != QLatin1String("Screenshot"))
            return false;
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                      .arg(sender, qdbus_cast<QVariantMap>(message.arguments().at(1))
                                       .value(QStringLiteral("handle_token"))
                                       .toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    // The Response signal on the request's path, as `from` sends it.
    static void answer(QDBusConnection from, const QString& request, const QString& picture)
    {
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << 0u << QVariantMap{{QStringLiteral("uri"), QUrl::fromLocalFile(picture).toString()}};
        from.send(response);
        // Past the bus before anything sent after this call.
        from.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    void answer(const QString& picture) { answer(bus_, request, picture); }
    // Answers the questions about the portal's version held so far.
    void answerQuestions()
    {
        for (const QDBusMessage& question : heldQuestions)
            bus_.send(question.createReply(QVariant::fromValue(QDBusVariant(4u))));
        heldQuestions.clear();
    }

    QString request;
    std::vector<QDBusMessage> heldQuestions;

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

QString savePicture(const QString& path, int width)
{
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.save(path);
    return path;
}

TEST(ForgedPortalAnswers, OnlyThePortalAnswersAndOnlyItsSavedShotIsDeleted)
{
    HeldPortal portal;
    ASSERT_TRUE(portal.registered());
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other-peer"));
    QTemporaryDir elsewhere;
    struct Case {
        QString genuine; // what the portal names
        bool deleted;
    };
    const Case cases[] = {
        {QDir::temp().filePath(QStringLiteral("quib-portal-shot-%1.png").arg(::getpid())), true},
        {elsewhere.filePath(QStringLiteral("shot.png")), false}, // not a folder portals save to
    };
    for (const Case& c : cases) {
        PortalScreenSource source(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>(),
                                  std::chrono::milliseconds(0));
        std::optional<GrabOutcome> outcome;
        portal.request.clear();
        source.grab([&](GrabOutcome o) { outcome = std::move(o); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.request.isEmpty(); }, 10000));

        // Another connection answers first, naming a file of the user's.
        const QString victim =
            savePicture(QDir::temp().filePath(QStringLiteral("quib-victim-%1.png").arg(::getpid())), 7);
        HeldPortal::answer(other, portal.request, victim);
        portal.answer(savePicture(c.genuine, 20));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        ASSERT_TRUE(std::holds_alternative<Screenshot>(*outcome));
        EXPECT_EQ(std::get<Screenshot>(*outcome).image.width(), 20) << "the forged answer was taken";
        EXPECT_TRUE(QFile::exists(victim));
        EXPECT_EQ(QFile::exists(c.genuine), !c.deleted) << c.genuine.toStdString();
        QFile::remove(victim);
        QFile::remove(c.genuine);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other-peer"));
}

// A portal slow to say what it offers holds the main thread back only briefly, and is asked again
// until it has answered.
TEST(SlowDesktop, APortalSlowToAnswerIsAskedAgainLater)
{
    HeldPortal portal;
    ASSERT_TRUE(portal.registered());
    PortalScreenSource source(QDBusConnection::sessionBus(), std::make_unique<NoOwnWindows>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.heldQuestions.empty(); }, 10000)); // asked when made
    EXPECT_FALSE(source.canCapture());                                                  // no answer yet: not a final no
    portal.answerQuestions();
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.canCapture(); }, 10000));
}

// A compositor that never answers: the round trip gives up instead of waiting for ever.
TEST(SlowDesktop, AWaylandRoundTripHasALimit)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    wl_display* display = wl_display_connect_to_fd(ends[0]);
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(boundedRoundtrip(display, std::chrono::milliseconds(0)));
    wl_display_disconnect(display);
    ::close(ends[1]);
}

// Keeps the token in a string instead of in settings. GoogleTest builds a new fixture for each
// test, so no token passes from one test to another.
struct RemoteDesktop : ::testing::TestWithParam<Role> {
    QString stored;
    RestoreTokenStore tokens{[this] { return stored; }, [this](const QString& token) { stored = token; }};
};
INSTANTIATE_TEST_SUITE_P(Portals, RemoteDesktop, ::testing::Values(Role::OwnPortal, Role::RealPortal), roleName);

TEST_P(RemoteDesktop, AsksOnceKeepsTheTokenAndSendsClicksTextAndKeysAsKeysyms)
{
    Portal portal(GetParam());
    PortalInputSynth input(QDBusConnection::sessionBus(), tokens);
    EXPECT_FALSE(input.trusted());
    // Nothing is asked until the user has been told: the act fails as not asked yet.
    EXPECT_EQ(test::clickAt(input, 10, 10).failure, InputFailure::NotAsked);
    EXPECT_EQ(portal.calls(), QStringList({"ready"}));
    const auto [allowed, reason] = requestAccess([&](auto done) { input.requestAccess(done); });
    ASSERT_TRUE(allowed) << qPrintable(reason);
    EXPECT_TRUE(input.trusted());
    const bool keeps = keepsSessions(GetParam());
    EXPECT_EQ(stored.isEmpty(), !keeps) << qPrintable(stored);
    EXPECT_EQ(portal.calls(), QStringList({"ready", "CreateSession",
                                           keeps ? "SelectDevices persist_mode=2,types=3" : "SelectDevices types=3",
                                           "SelectSources multiple=false,types=1", "Start"}));

    // The stream is 2880 × 1800; points are scaled into it.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const qsizetype before = portal.calls().size();
    EXPECT_TRUE(test::clickAt(input, 100, 50, ClickKind::Double));
    EXPECT_EQ(
        portal.callsFrom(before, before + 5),
        QStringList(
            {QStringLiteral("Motion 42 %1 %2").arg(100 * 2880.0 / screen.width()).arg(50 * 1800.0 / screen.height()),
             "Button 272 1", "Button 272 0", "Button 272 1", "Button 272 0"}));
    // A point off the screen cannot be reached: nothing is sent for it.
    const qsizetype offFrom = portal.calls().size();
    EXPECT_EQ(test::clickAt(input, -5, 10).failure, InputFailure::OutsideScreen);
    EXPECT_EQ(test::clickAt(input, screen.width() + 1, 10).failure, InputFailure::OutsideScreen);

    // Any character, through its keysym: Latin-1 as is, the rest in the Unicode range; new line is Return.
    const qsizetype typedFrom = portal.calls().size();
    EXPECT_EQ(typedFrom, offFrom);
    EXPECT_TRUE(test::typeText(input, QStringLiteral("Añ€\r\n😀")));
    QStringList keys;
    for (const char* sym : {"41", "f1", "10020ac", "ff0d", "101f600"})
        keys << QStringLiteral("Keysym %1 1").arg(QLatin1String(sym))
             << QStringLiteral("Keysym %1 0").arg(QLatin1String(sym));
    EXPECT_EQ(portal.callsFrom(typedFrom, typedFrom + 10), keys);

    const qsizetype pressFrom = portal.calls().size();
    EXPECT_TRUE(test::pressKey(input, QStringLiteral("S"),
                               {QStringLiteral("ctrl"), QStringLiteral("shift"), QStringLiteral("control")}));
    EXPECT_EQ(test::pressKey(input, QStringLiteral("f13"), {}).failure, InputFailure::UnknownKey);
    EXPECT_EQ(portal.callsFrom(pressFrom, pressFrom + 6),
              QStringList(
                  {"Keysym ffe3 1", "Keysym ffe1 1", "Keysym 73 1", "Keysym 73 0", "Keysym ffe1 0", "Keysym ffe3 0"}));

    // The desktop ends the session: nothing is sent as if it still went through, and the kept
    // answer is dropped, so the next act asks the user again instead of coming back by itself.
    portal.tell("close\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !input.trusted(); }, 5000));
    EXPECT_TRUE(stored.isEmpty()) << qPrintable(stored);
    EXPECT_EQ(test::clickAt(input, 1, 1).failure, InputFailure::NotAsked);
    EXPECT_EQ(test::typeText(input, QStringLiteral("x")).failure, InputFailure::NotAsked);
}

// What the desktop granted decides what is told as done: a device it left out, no screen to
// aim in, or events it turned down are failures with their reason, never a success.
TEST_P(RemoteDesktop, InputTheSessionCannotDeliverIsToldAsNotDone)
{
    struct Case {
        QStringList arguments;
        std::optional<InputFailure> click, key, typing;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("--devices"), QStringLiteral("1")}, InputFailure::NoPointer, std::nullopt, std::nullopt},
        {{QStringLiteral("--devices"), QStringLiteral("2")},
         std::nullopt,
         InputFailure::NoKeyboard,
         InputFailure::NoKeyboard},
        {{QStringLiteral("--streams"), QStringLiteral("none")},
         InputFailure::OutsideScreen,
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        Portal portal(GetParam(), c.arguments);
        PortalInputSynth input(QDBusConnection::sessionBus(), tokens);
        ASSERT_TRUE(requestAccess([&](auto done) { input.requestAccess(done); }).first);
        const qsizetype before = portal.calls().size();
        EXPECT_EQ(test::clickAt(input, 100, 50).failure, c.click);
        EXPECT_EQ(test::pressKey(input, QStringLiteral("a"), {}).failure, c.key);
        EXPECT_EQ(test::typeText(input, QStringLiteral("b")).failure, c.typing);
        // Only what could be delivered was sent.
        const int sent = (c.click ? 0 : 3) + (c.key ? 0 : 2) + (c.typing ? 0 : 2);
        EXPECT_EQ(portal.callsFrom(before, before + sent).size(), sent);
        stored.clear();
    }

    // Refused events (our own portal answers each with an error).
    if (GetParam() == Role::OwnPortal) {
        Portal portal(GetParam(), {QStringLiteral("--input"), QStringLiteral("refused")});
        PortalInputSynth input(QDBusConnection::sessionBus(), tokens);
        ASSERT_TRUE(requestAccess([&](auto done) { input.requestAccess(done); }).first);
        const qsizetype before = portal.calls().size();
        const InputOutcome click = test::clickAt(input, 100, 50);
        EXPECT_EQ(click.failure, InputFailure::NotDelivered);
        EXPECT_TRUE(click.detail.contains(QStringLiteral("not allowed"))) << qPrintable(click.detail);
        EXPECT_EQ(test::pressKey(input, QStringLiteral("a"), {QStringLiteral("shift")}).failure,
                  InputFailure::NotDelivered);
        EXPECT_EQ(test::typeText(input, QStringLiteral("hola")).failure, InputFailure::NotDelivered);
        // After the first refusal the rest of that operation is not sent.
        EXPECT_EQ(portal.callsFrom(before, before + 3).size(), 3);
        EXPECT_EQ(portal.calls().mid(before).filter(QStringLiteral("Refused")).size(), 3);
    }
}

TEST_P(RemoteDesktop, AKeptTokenStartsTheSessionWithoutBeingAskedWhenInputIsFirstNeeded)
{
    Portal portal(GetParam());
    stored = QStringLiteral("token-7");
    PortalInputSynth input(QDBusConnection::sessionBus(), tokens);
    // Not when made: only the first act that needs it opens the session.
    QTest::qWait(200);
    EXPECT_EQ(portal.calls(), QStringList({"ready"}));
    EXPECT_TRUE(test::pressKey(input, QStringLiteral("a"), {}));
    EXPECT_TRUE(input.trusted());
    if (GetParam() == Role::OwnPortal) {
        EXPECT_TRUE(
            portal.calls().contains(QStringLiteral("SelectDevices persist_mode=2,restore_token=token-7,types=3")));
        EXPECT_EQ(stored, "token-1"); // the desktop hands out a new one each time
    } else if (!keepsSessions(GetParam())) {
        // The desktop asks again; the token waits for a portal that keeps sessions.
        EXPECT_TRUE(portal.calls().contains(QStringLiteral("SelectDevices types=3")));
        EXPECT_EQ(stored, "token-7");
    }
}

TEST_P(RemoteDesktop, ARefusalOrNoPortalLeavesInputOffWithASpanishReason)
{
    struct Case {
        QStringList arguments;
        const char* words;
        InputFailure why;
    };
    const Case cases[] = {
        {{QStringLiteral("--answer"), QStringLiteral("Start=1")}, "has dicho que no", InputFailure::Refused},
        {{QStringLiteral("--answer"), QStringLiteral("SelectDevices=2")}, "no permite", InputFailure::NotAllowed},
        {{QStringLiteral("--without"), QStringLiteral("RemoteDesktop")}, "no ofrece", InputFailure::NotAllowed},
        // Shared without "remote interaction": a session that can do nothing.
        {{QStringLiteral("--devices"), QStringLiteral("0")}, "ni al ratón", InputFailure::NoDevices}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Portal portal(GetParam(), c.arguments);
        PortalInputSynth input(QDBusConnection::sessionBus(), tokens);
        const auto [allowed, reason] = requestAccess([&](auto done) { input.requestAccess(done); });
        EXPECT_FALSE(allowed);
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.words), Qt::CaseInsensitive)) << qPrintable(reason);
        EXPECT_FALSE(input.trusted());
        // Not asked again behind the user's back: the next act needs a new question.
        EXPECT_EQ(test::pressKey(input, QStringLiteral("a"), {}).failure, InputFailure::NotAsked);
        EXPECT_TRUE(stored.isEmpty());
        // The same request, with why not as a reason the app can tell apart.
        const auto outcome = await<InputOutcome>([&](auto done) { input.requestInput(done); });
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->failure, c.why);
    }
    // A refusal drops a kept answer: an older "yes" does not override it at the next act.
    Portal portal(GetParam(), {QStringLiteral("--answer"), QStringLiteral("Start=1")});
    stored = QStringLiteral("token-3");
    PortalInputSynth input(QDBusConnection::sessionBus(), tokens);
    EXPECT_EQ(test::pressKey(input, QStringLiteral("a"), {}).failure, InputFailure::Refused);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(test::pressKey(input, QStringLiteral("a"), {}).failure, InputFailure::NotAsked);
}

struct Shortcuts : ::testing::TestWithParam<Role> {};
INSTANTIATE_TEST_SUITE_P(Portals, Shortcuts, ::testing::Values(Role::OwnPortal, Role::RealPortal), roleName);

TEST_P(Shortcuts, BindsBothShortcutsInSpanishAndReportsTheirPresses)
{
    Portal portal(GetParam());
    PortalHotkeySource hotkeys(QDBusConnection::sessionBus());
    std::vector<int> pressed;
    std::vector<int> released;
    hotkeys.setOnPressed([&](int id) { pressed.push_back(id); });
    hotkeys.setOnReleased([&](int id) { released.push_back(id); });
    ASSERT_TRUE(hotkeys.offered());
    EXPECT_TRUE(hotkeys.registerHotkeys());
    EXPECT_TRUE(portal.waitFor(QStringLiteral("BindShortcuts wake=LOGO+SHIFT+o=Despertar a Quib y empezar a escuchar;"
                                              "toggle=LOGO+ALT+o=Encender o apagar a Quib del todo")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hotkeys.bound().size() == 2; }, 5000));
    portal.tell("activate toggle\nactivate wake\nactivate other\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 2; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(pressed, std::vector<int>({HotkeySource::kPowerId, HotkeySource::kWakeId}));
    // Letting go, where the desktop tells it, is the end of holding the keys.
    EXPECT_TRUE(released.empty());
    portal.tell("deactivate wake\ndeactivate other\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !released.empty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(released, std::vector<int>{HotkeySource::kWakeId});
    EXPECT_EQ(pressed.size(), 2u);

    hotkeys.unregisterHotkeys();
    portal.tell("activate wake\ndeactivate wake\n");
    QTest::qWait(200);
    EXPECT_EQ(pressed.size(), 2u);
    EXPECT_EQ(released.size(), 1u);
}

TEST_P(Shortcuts, WithoutThePortalNothingIsRegistered)
{
    Portal portal(GetParam(), {QStringLiteral("--without"), QStringLiteral("GlobalShortcuts")});
    PortalHotkeySource hotkeys(QDBusConnection::sessionBus());
    EXPECT_FALSE(hotkeys.offered());
    EXPECT_FALSE(hotkeys.registerHotkeys());
}

// Refused, or granted with no key bound, the keys count as not offered: the settings then tell
// how to bind them by hand.
TEST_P(Shortcuts, ARefusedBindingCountsAsNoShortcuts)
{
    // Each string is an option and its value. The first refuses the session, the second the
    // binding, and the third grants the binding with an empty list.
    for (const char* answer : {"--answer ShortcutsSession=2", "--answer BindShortcuts=1", "--binds none"}) {
        Portal portal(GetParam(), QString::fromLatin1(answer).split(QLatin1Char(' ')));
        PortalHotkeySource hotkeys(QDBusConnection::sessionBus());
        ASSERT_TRUE(hotkeys.offered());
        EXPECT_TRUE(hotkeys.registerHotkeys());
        // The interface exists, so the shortcuts count as offered until the desktop's answer
        // arrives.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hotkeys.offered(); }, 10000)) << answer;
        EXPECT_TRUE(hotkeys.bound().isEmpty());
        EXPECT_FALSE(hotkeys.registerHotkeys()) << answer;
    }
}

// Where the compositor tells nothing about windows (none here: this test has no compositor).
TEST(KeyboardElsewhere, TheWindowInFrontIsTheOneWithTheKeyboardWhenItIsNotOurs)
{
    auto tracker = makeWaylandActiveWindowTracker();
    auto focus = makeWaylandWindowFocus();
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    const auto elsewhere = tracker->lastExternalWindow();
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->window, kKeyboardElsewhere);
    EXPECT_EQ(elsewhere->app, std::nullopt); // "tu pantalla"

    const auto focused = [&](unsigned long window, int limitMs) {
        return await<bool>([&](auto done) { focus->focus(window, std::chrono::milliseconds(limitMs), done); });
    };
    EXPECT_EQ(focused(kKeyboardElsewhere, 0), std::optional<bool>(true));
    EXPECT_EQ(focused(12345, 1000), std::optional<bool>(false)); // no other window can be named

    auto ours = std::make_unique<QWidget>();
    ours->show();
    ours->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() != nullptr; }, 3000));
    EXPECT_EQ(tracker->lastExternalWindow(), std::nullopt);
    EXPECT_EQ(focused(kKeyboardElsewhere, 100), std::optional<bool>(false)); // ours keeps it
    // The user goes to another window while we wait.
    std::optional<bool> back;
    focus->focus(kKeyboardElsewhere, std::chrono::milliseconds(3000), [&](bool b) { back = b; });
    ours.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return back.has_value(); }, 5000));
    EXPECT_EQ(back, std::optional<bool>(true));
}
