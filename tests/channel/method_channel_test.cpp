/*
 * Tests method calls as coroutines over a connected pair of messenger ends. The fixture's host
 * handler picks its behaviour by method name: it answers, fails, answers twice, throws, keeps the
 * reply for later or declines. Calls made from the app end turn that into one of three results, a
 * value, an error or not implemented. The remaining tests cover broken bytes in both directions
 * and channels destroyed before their calls are done.
 */
#include "channel/method_channel.h"
#include "channel/standard_codec.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace quib::channel;
using quib::test::runTask;

namespace
{

const QString kChannel = QStringLiteral("velmora_quib/native");

void drain()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// A readable form of a result, so expectations compare one string.
std::string describe(const MethodResult& result)
{
    // Values are shown as their encoded bytes, so two numbers of different types do not pass as
    // equal.
    if (const auto* value = std::get_if<Value>(&result))
        return "success " + StandardCodec::encode(*value).toHex(' ').toStdString();
    if (const auto* error = std::get_if<MethodError>(&result))
        return "error " + error->code.toStdString() + " " +
               StandardCodec::encode(error->message).toHex(' ').toStdString() + " / " +
               StandardCodec::encode(error->details).toHex(' ').toStdString();
    return "notImplemented";
}

// The pair is declared first and so destroyed last, because both channels work on its ends.
class MethodChannelTest : public ::testing::Test
{
  protected:
    MethodChannelTest()
    {
        host.setMethodCallHandler([this](const MethodCall& call, const MethodReply& reply) {
            calls.push_back(call.method);
            if (call.method == QLatin1String("echo"))
                reply.success(call.arguments);
            else if (call.method == QLatin1String("fail"))
                reply.error(QStringLiteral("NO_PERMISSION"), "sin permiso",
                            map({{"kind", "screen"}}));
            else if (call.method == QLatin1String("twice")) {
                // The first answer stands; the error after it must not reach the caller.
                reply.success(true);
                reply.error(QStringLiteral("TOO_LATE"));
            } else if (call.method == QLatin1String("throws"))
                throw std::runtime_error("boom");
            else if (call.method == QLatin1String("later") || call.method == QLatin1String("never"))
                held.push_back(reply);
            else
                reply.notImplemented();
        });
    }

    LocalMessengerPair pair;
    MethodChannel host{pair.hostEnd(), kChannel};
    MethodChannel app{pair.appEnd(), kChannel};
    std::vector<QString> calls;
    // Copies of the replies to "later" and "never". A call stays open until a test answers through
    // the copy held here.
    std::vector<MethodReply> held;
};

} // namespace

TEST_F(MethodChannelTest, CallsGetTheHandlersAnswer)
{
    // An exception thrown by the handler comes back as an error with the code "error" and the
    // exception's text as its message, so "throws" expects "boom".
    const struct {
        const char* method;
        Value arguments;
        MethodResult expected;
    } cases[] = {
        {"echo", map({{"x", 1.5}, {"id", std::int64_t{2}}}),
         Value(map({{"x", 1.5}, {"id", std::int64_t{2}}}))},
        {"echo", Value(), Value()},
        {"fail", Value(), MethodError{"NO_PERMISSION", "sin permiso", map({{"kind", "screen"}})}},
        {"twice", Value(), Value(true)},
        {"throws", Value(), MethodError{"error", "boom", Value()}},
        {"unknownMethod", Value(), NotImplemented{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(describe(runTask(app.invokeMethod(c.method, c.arguments))), describe(c.expected));
    }
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerIsNotImplemented)
{
    // No channel of this name exists at the host end, so the empty reply of the messenger has to
    // turn into NotImplemented.
    MethodChannel otherApp(pair.appEnd(), QStringLiteral("another"));
    EXPECT_EQ(describe(runTask(otherApp.invokeMethod("echo"))), describe(NotImplemented{}));
    // Host to app: the app end has no handler yet.
    EXPECT_EQ(describe(runTask(host.invokeMethod("speech"))), describe(NotImplemented{}));
}

TEST_F(MethodChannelTest, RepliesMayComeLaterAndInAnyOrder)
{
    auto first = app.invokeMethod("later", std::int32_t{1});
    auto second = app.invokeMethod("later", std::int32_t{2});
    drain();
    ASSERT_EQ(held.size(), 2u);
    // The later call is answered first. Each reply must find its own call, whatever the order;
    // held follows the order of arrival, so index 1 belongs to the second call.
    held[1].success("second");
    EXPECT_EQ(describe(runTask(std::move(second))), describe(Value("second")));
    held[0].error(QStringLiteral("LATE"));
    EXPECT_EQ(describe(runTask(std::move(first))), describe(MethodError{"LATE", Value(), Value()}));
}

TEST_F(MethodChannelTest, UnansweredCallNeverResumes)
{
    bool resumed = false;
    // The channel and flag come in as parameters, since captures would die with the temporary
    // lambda while the coroutine is still suspended.
    auto waiter = [](MethodChannel& channel, bool& flag) -> QCoro::Task<> {
        co_await channel.invokeMethod("never");
        flag = true;
    }(app, resumed);
    drain();
    EXPECT_EQ(held.size(), 1u);
    // Destroys the test's copies of the reply. Letting go of it is not an answer, so no result is
    // made up and the caller stays suspended.
    held.clear(); // the handler lets go of its reply without answering
    drain();
    EXPECT_FALSE(resumed);
}

TEST_F(MethodChannelTest, UndecodableReplyIsAMalformedReplyError)
{
    // Set on the messenger itself, bypassing the channel class, which would only send well-formed
    // envelopes.
    pair.hostEnd().setHandler(QStringLiteral("raw"), [](const QByteArray&, BinaryReply reply) {
        // 00 opens a success, 07 announces a string and 05 its length, but none of the five bytes
        // follow. The size is given explicitly because the leading zero would end a C string.
        reply(QByteArray("\x00\x07\x05", 3)); // success envelope with a cut string
    });
    MethodChannel raw(pair.appEnd(), QStringLiteral("raw"));
    EXPECT_EQ(describe(runTask(raw.invokeMethod("x"))),
              describe(MethodError{"MALFORMED_REPLY", Value(), Value()}));
}

TEST_F(MethodChannelTest, UndecodableCallIsAnsweredNotImplemented)
{
    std::optional<QByteArray> reply;
    // The string claims nine bytes and only five follow, so no method name can be read. The answer
    // is the empty reply, and the handler is never called.
    pair.appEnd().send(kChannel, QByteArray("\x07\x09speak", 7),
                       [&](const QByteArray& bytes) { reply = bytes; });
    drain();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isEmpty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(MethodChannelTest, SendIsFireAndForget)
{
    app.send("echo", map({{"kind", "partial"}}));
    app.send("never");
    // Nothing runs inside send itself; both calls are delivered when events are processed, in the
    // order they were sent.
    EXPECT_TRUE(calls.empty());
    drain();
    EXPECT_EQ(calls, (std::vector<QString>{"echo", "never"}));
}

TEST_F(MethodChannelTest, DestroyedChannelsHandlerAnswersNotImplemented)
{
    auto shortLived = std::make_unique<MethodChannel>(pair.hostEnd(), QStringLiteral("short"));
    bool called = false;
    shortLived->setMethodCallHandler([&](const MethodCall&, const MethodReply& reply) {
        called = true;
        reply.success(true);
    });
    // The handler must go with its channel, although the pair and its host end live on. A caller
    // then gets the same result as on a channel that never had a handler.
    shortLived.reset();
    MethodChannel caller(pair.appEnd(), QStringLiteral("short"));
    EXPECT_EQ(describe(runTask(caller.invokeMethod("x"))), describe(NotImplemented{}));
    EXPECT_FALSE(called);
}

TEST_F(MethodChannelTest, PendingCallSurvivesItsChannel)
{
    auto caller = std::make_unique<MethodChannel>(pair.appEnd(), kChannel);
    auto task = caller->invokeMethod("later");
    // The call is still under way here. Its reply depends on the pair and not on the channel
    // object, so the task can finish without it.
    caller.reset();
    drain();
    ASSERT_EQ(held.size(), 1u);
    held[0].success(std::int32_t{42});
    EXPECT_EQ(describe(runTask(std::move(task))), describe(Value(std::int32_t{42})));
}

TEST(MethodReply, CopiesShareOneAnswer)
{
    std::vector<QByteArray> sent;
    const MethodReply reply([&](const QByteArray& bytes) { sent.push_back(bytes); });
    const MethodReply copy = reply;
    // The record of having answered is shared between copies: once one has answered, later answers
    // through either are ignored.
    copy.success("first");
    reply.error(QStringLiteral("LATE"));
    copy.notImplemented();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], MethodCodec::encodeSuccess("first"));
}
