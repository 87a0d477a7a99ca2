/*
 * Exercises a pair of connected messenger ends within one process. A message sent from either end
 * reaches the handler set for that channel name at the other end only when the event loop runs,
 * and the reply comes back the same way, so the tests send, pump events and then look. They also
 * pin down what happens without a handler, when a reply is given twice, and when the pair is
 * destroyed with work outstanding.
 */
#include "channel/binary_messenger.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace quib::channel;

namespace
{

// Lets queued deliveries and their replies run; a few rounds cover every hop.
void drain()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

const QString kChannel = QStringLiteral("velmora_quib/native");

} // namespace

TEST(LocalMessenger, DeliversLaterAndRepliesOutsideTheHandler)
{
    LocalMessengerPair pair;
    bool inHandler = false;
    bool replyRanInsideHandler = false;
    QByteArray received;
    pair.hostEnd().setHandler(kChannel, [&](const QByteArray& message, BinaryReply reply) {
        // The flag is up only while this body runs. If reply called back directly, the sender's
        // callback would see it raised and record that.
        inHandler = true;
        received = message;
        reply("pong");
        inHandler = false;
    });
    std::optional<QByteArray> reply;
    pair.appEnd().send(kChannel, "ping", [&](const QByteArray& bytes) {
        replyRanInsideHandler = inHandler;
        reply = bytes;
    });
    EXPECT_TRUE(received.isEmpty()) << "handler ran inside send";

    // A single round has to be enough to deliver the message; the reply may need further ones,
    // hence the drain after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QByteArray("ping"));
    drain();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, QByteArray("pong"));
    EXPECT_FALSE(replyRanInsideHandler);
}

TEST(LocalMessenger, MissingHandlerRepliesEmptyLater)
{
    LocalMessengerPair pair;
    // A handler on another name shows that the channel name decides, not merely whether the end
    // has some handler.
    pair.hostEnd().setHandler(QStringLiteral("other"),
                              [](const QByteArray&, BinaryReply reply) { reply("x"); });
    std::optional<QByteArray> reply;
    pair.appEnd().send(kChannel, "ping", [&](const QByteArray& bytes) { reply = bytes; });
    EXPECT_FALSE(reply);
    drain();
    // Set but empty is the sign for "nobody handled this"; an unset optional would mean that no
    // reply came at all.
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isEmpty());

    // A removed handler behaves the same, in the other direction too.
    pair.appEnd().setHandler(kChannel, [](const QByteArray&, BinaryReply reply) { reply("x"); });
    // Setting an empty function removes the handler.
    pair.appEnd().setHandler(kChannel, {});
    reply.reset();
    pair.hostEnd().send(kChannel, "ping", [&](const QByteArray& bytes) { reply = bytes; });
    drain();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isEmpty());
}

TEST(LocalMessenger, KeepsMessageOrderAndAnswersOnce)
{
    LocalMessengerPair pair;
    std::vector<QByteArray> seen;
    pair.appEnd().setHandler(kChannel, [&](const QByteArray& message, BinaryReply reply) {
        seen.push_back(message);
        reply(message + "!");
        reply("second answer");
    });
    std::vector<QByteArray> replies;
    for (const char* m : {"a", "b", "c"})
        pair.hostEnd().send(kChannel, m,
                            [&](const QByteArray& bytes) { replies.push_back(bytes); });
    // The sender may pass no callback. The handler still answers this message, and that answer
    // goes nowhere: four messages seen, three replies.
    pair.hostEnd().send(kChannel, "no reply wanted", {});
    drain();
    EXPECT_EQ(seen, (std::vector<QByteArray>{"a", "b", "c", "no reply wanted"}));
    EXPECT_EQ(replies, (std::vector<QByteArray>{"a!", "b!", "c!"}));
}

TEST(LocalMessenger, DropsWhatArrivesAfterThePairIsGone)
{
    auto pair = std::make_unique<LocalMessengerPair>();
    BinaryReply kept;
    int handled = 0;
    pair->hostEnd().setHandler(kChannel, [&](const QByteArray&, BinaryReply reply) {
        ++handled;
        // Moving the reply out keeps it beyond the handler, and here beyond the pair itself.
        kept = std::move(reply);
    });
    int replies = 0;
    pair->appEnd().send(kChannel, "first", [&](const QByteArray&) { ++replies; });
    drain();
    ASSERT_EQ(handled, 1);

    // One message still in flight and one reply still owed when the pair goes away.
    pair->appEnd().send(kChannel, "second", [&](const QByteArray&) { ++replies; });
    pair.reset();
    // Calling a reply whose pair is gone must do nothing, not reach for the destroyed end. The
    // second message, queued before the reset, is dropped as well, so handled stays at 1.
    kept("late");
    drain();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(replies, 0);
}

TEST(LocalMessenger, DropsAReplyPostedJustBeforeThePairIsGone)
{
    auto pair = std::make_unique<LocalMessengerPair>();
    BinaryReply kept;
    pair->hostEnd().setHandler(
        kChannel, [&](const QByteArray&, BinaryReply reply) { kept = std::move(reply); });
    int replies = 0;
    pair->appEnd().send(kChannel, "m", [&](const QByteArray&) { ++replies; });
    drain();
    ASSERT_TRUE(kept);
    // Unlike in the test above, the answer is given while the pair still lives, so it is the
    // delivery already in the queue that must be dropped.
    kept("r"); // queued towards the app end
    pair.reset();
    drain();
    EXPECT_EQ(replies, 0);
}

TEST(LocalMessenger, HandlerMayReplaceItselfWhileRunning)
{
    LocalMessengerPair pair;
    QString log;
    auto& host = pair.hostEnd();
    const QString marker = QStringLiteral("first handler still alive");
    // The marker is captured by value and so lives inside the handler object. Replacing the
    // handler must not destroy that object while it runs, or the line after the replacement would
    // read a dead string.
    host.setHandler(kChannel, [&host, &log, marker](const QByteArray&, BinaryReply reply) {
        host.setHandler(kChannel, [&log](const QByteArray&, BinaryReply r) {
            log += QStringLiteral("|second");
            r({});
        });
        log += marker; // the captured string must still exist here
        reply({});
    });
    pair.appEnd().send(kChannel, "1", {});
    pair.appEnd().send(kChannel, "2", {});
    drain();
    // The first message adds the marker and the second meets the new handler, so the replacement
    // holds from the next message on.
    EXPECT_EQ(log, marker + QStringLiteral("|second"));
}
