/*
 * Checks how named calls reach their handlers and how a later launch passes its request to the
 * first one. A call goes from the app's channel over the messenger pair to the host's, whose
 * handler gives it to the dispatcher, and the reply returns the same way. Handlers are registered
 * before the call that needs them. For launches, the first instance has to listen on the socket
 * path before another can tell it something.
 */
#include "host/dispatcher.h"
#include "host/single_instance.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quib;
using namespace quib::host;
using channel::map;
using channel::MethodResult;
using channel::Value;
using channel::ValueList;

namespace {

// A dispatcher behind a real channel, the way the app reaches it.
struct Wired {
    // Declared before the two channels because their initialisers take its ends.
    channel::LocalMessengerPair pair;
    channel::MethodChannel host{pair.hostEnd(), QStringLiteral("velmora_quib/native")};
    channel::MethodChannel app{pair.appEnd(), QStringLiteral("velmora_quib/native")};
    Dispatcher dispatcher;

    // The handler keeps `this`, so a Wired must stay where it was built while calls run.
    Wired()
    {
        host.setMethodCallHandler([this](const channel::MethodCall& call, const channel::MethodReply& reply) {
            dispatcher.handle(call, reply);
        });
    }
    // Runs the call to its end. The result is a variant, so std::get<Value> in a test throws if
    // the call was not answered with a value.
    MethodResult call(const QString& method, const Value& args = {})
    {
        return quib::test::runTask(app.invokeMethod(method, args));
    }
};

} // namespace

TEST(Dispatcher, RoutesByExactNameAndAnswersNotImplementedOtherwise)
{
    Wired w;
    w.dispatcher.on("lastApp", [](const Args&, const channel::MethodReply& r) { r.success("Firefox"); });
    EXPECT_EQ(std::get<Value>(w.call("lastApp")), Value("Firefox"));
    // Names are neither trimmed nor case-folded: a trailing space is enough to miss "lastApp".
    for (const char* name : {"LastApp", "lastapp", "lastApp ", "", "ocrScreen"})
        EXPECT_TRUE(std::holds_alternative<channel::NotImplemented>(w.call(name))) << name;
}

TEST(Dispatcher, ArgumentsTakeTheirDefaultsWhenAbsentOrMistyped)
{
    Wired w;
    // Echoes what each accessor yields, so one comparison covers them together.
    w.dispatcher.on("speakQuib", [](const Args& a, const channel::MethodReply& r) {
        r.success(map({{"text", a.string("text")},
                       {"locale", a.string("locale", "es-ES")},
                       {"rate", a.number("rate", 0.52)},
                       {"cents", a.number("cents", 650)},
                       {"voice", a.optionalString("voice") ? Value(*a.optionalString("voice")) : Value()},
                       {"double", a.boolean("double", false)},
                       {"mods", std::int64_t(a.strings("mods").size())}}));
    });
    const Value defaults = map({{"text", ""}, {"locale", "es-ES"}, {"rate", 0.52}, {"cents", 650.0},
                                {"voice", Value()}, {"double", false}, {"mods", std::int64_t(0)}});
    EXPECT_EQ(std::get<Value>(w.call("speakQuib")), defaults);
    EXPECT_EQ(std::get<Value>(w.call("speakQuib", "not a map")), defaults);
    // Nothing is converted: 3 is no text, 1 is not true, and "cmd" does not become a list of one.
    EXPECT_EQ(std::get<Value>(w.call("speakQuib", map({{"text", std::int32_t(3)}, {"rate", "fast"},
                                                      {"mods", "cmd"}, {"double", std::int32_t(1)}}))),
              defaults);
    // A given zero is kept instead of the default 650, and an int32 is taken as a double. The
    // number among the mods is skipped, leaving 2 of 3.
    const Value given = std::get<Value>(w.call(
        "speakQuib", map({{"text", "hola"}, {"cents", std::int32_t(0)}, {"voice", "Spanish (Spain)"},
                          {"mods", ValueList{Value("cmd"), Value(std::int32_t(1)), Value("shift")}}})));
    EXPECT_EQ(given["text"], Value("hola"));
    EXPECT_EQ(given["cents"], Value(0.0));
    EXPECT_EQ(given["voice"], Value("Spanish (Spain)"));
    EXPECT_EQ(given["mods"], Value(std::int64_t(2)));
}

TEST(SingleInstance, LaterLaunchesHandTheirRequestsToTheFirst)
{
    QTemporaryDir runtime;
    const QString path = runtime.path() + QStringLiteral("/velmora-quib");
    SingleInstance first(path);
    // With nobody listening yet, tell reports false.
    EXPECT_FALSE(first.tell(QStringLiteral("reopen")));
    QStringList heard;
    ASSERT_TRUE(first.listen([&](const QString& request) { heard << request; }));

    for (const char* request : {"reopen", "wake", "toggle"}) {
        SingleInstance later(path);
        EXPECT_TRUE(later.tell(QString::fromLatin1(request)));
    }
    // The rounds are bounded, so a lost request fails the comparison below instead of hanging the
    // test.
    for (int i = 0; i < 200 && heard.size() < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    quib::test::drainEvents();
    EXPECT_EQ(heard, QStringList({"reopen", "wake", "toggle"}));
}

TEST(SingleInstance, TheSocketLivesInTheUsersRuntimeFolder)
{
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // An empty value and an unset variable look alike to qgetenv, so this is remembered apart to
    // restore the right state.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1234");
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QStringLiteral("/run/user/1234/velmora-quib"));
    qunsetenv("XDG_RUNTIME_DIR");
    // The fallback puts the user id in the folder name: user 1000 gets velmora-quib-1000/socket
    // under the temporary folder.
    EXPECT_EQ(SingleInstance::defaultSocketPath(),
              QDir::tempPath() + QStringLiteral("/velmora-quib-%1/socket").arg(getuid()));
    if (wasSet)
        qputenv("XDG_RUNTIME_DIR", old);
}
