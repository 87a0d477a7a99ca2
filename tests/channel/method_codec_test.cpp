/*
 * Checks the binary form of method calls and replies against literal bytes, and its decoding
 * against damaged input. A call is a name followed by one argument value; a reply starts with a
 * byte that tells success from error, while an empty reply stands for not implemented. Encoding
 * and decoding are tested together by round trips, and separately with hand-written hex, so an
 * error made alike on both sides still shows.
 */
#include "channel/method_codec.h"

#include <gtest/gtest.h>

using namespace quib::channel;

namespace
{

QByteArray hex(const char* text)
{
    // fromHex skips characters that are not hex digits, so the spaces in the test strings are only
    // there to group the bytes.
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace

TEST(MethodCodec, CallIsNameThenArgumentsInOneAlignedBuffer)
{
    // The float's padding counts from the start of the call, not from the argument.
    const QByteArray bytes = MethodCodec::encodeCall({"m", 1.5});
    // The name takes offsets 0 to 2 and the type byte 06 offset 3. The double has to start at a
    // multiple of eight, so four zero bytes fill offsets 4 to 7.
    EXPECT_EQ(bytes.toHex(' '), hex("07 01 6d 06 00000000 000000000000f83f").toHex(' '));

    const MethodCall call{"click", map({{"x", 10.0}, {"y", 20.5}, {"double", false}})};
    const std::optional<MethodCall> decoded =
        MethodCodec::decodeCall(MethodCodec::encodeCall(call));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->method, call.method);
    EXPECT_TRUE(decoded->arguments == call.arguments);

    // A call without arguments still carries a value, the null byte 00 after the name.
    const std::optional<MethodCall> noArguments = MethodCodec::decodeCall(hex("07 04 71756974 00"));
    ASSERT_TRUE(noArguments);
    EXPECT_EQ(noArguments->method, QStringLiteral("quit"));
    EXPECT_TRUE(noArguments->arguments.isNull());
}

TEST(MethodCodec, EnvelopesAreByteExact)
{
    EXPECT_EQ(MethodCodec::encodeSuccess(true).toHex(' '), hex("00 01").toHex(' '));
    // The envelope byte counts for alignment too: 00 and 06 take offsets 0 and 1, so six zero
    // bytes are needed before the double at offset 8.
    EXPECT_EQ(MethodCodec::encodeSuccess(0.5).toHex(' '),
              hex("00 06 000000000000 000000000000e03f").toHex(' '));
    // After the 01 come code, message and details, in that order and each as a full value with its
    // own type byte.
    EXPECT_EQ(MethodCodec::encodeError({"E", "m", Value()}).toHex(' '),
              hex("01 07 01 45 07 01 6d 00").toHex(' '));
    // A missing message or details is written as a null, not left out; the decoder relies on
    // finding all three values.
    EXPECT_EQ(MethodCodec::encodeError({"NO_PERMISSION", Value(), Value()}).toHex(' '),
              hex("01 07 0d 4e4f5f5045524d495353494f4e 00 00").toHex(' '));
}

TEST(MethodCodec, DecodesTheThreeReplyKinds)
{
    const std::optional<MethodResult> success =
        MethodCodec::decodeReply(MethodCodec::encodeSuccess(map({{"a", 1.5}})));
    ASSERT_TRUE(success);
    ASSERT_TRUE(std::holds_alternative<Value>(*success));
    EXPECT_EQ(std::get<Value>(*success)["a"].toNumber(), 1.5);

    const std::optional<MethodResult> error = MethodCodec::decodeReply(
        MethodCodec::encodeError({"CAPTURE_FAILED", "sin pantalla", ValueList{std::int32_t{3}}}));
    ASSERT_TRUE(error);
    ASSERT_TRUE(std::holds_alternative<MethodError>(*error));
    const auto& e = std::get<MethodError>(*error);
    EXPECT_EQ(e.code, QStringLiteral("CAPTURE_FAILED"));
    EXPECT_EQ(e.message.toString(), QStringLiteral("sin pantalla"));
    EXPECT_TRUE(e.details == Value(ValueList{std::int32_t{3}}));

    // Zero bytes are a valid reply with a meaning of its own, so the result is set and holds
    // NotImplemented, unlike the unset result for bytes that cannot be read.
    const std::optional<MethodResult> empty = MethodCodec::decodeReply(QByteArray());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(std::holds_alternative<NotImplemented>(*empty));
}

TEST(MethodCodec, RejectsMalformedCallsAndReplies)
{
    // Each entry breaks one rule: the name must be a string, an argument must follow even if it is
    // null, and nothing may come after it. "07 01 6d 00" would be a whole call, and one more 00
    // makes it invalid.
    const struct {
        const char* name;
        const char* bytes;
    } calls[] = {
        {"empty", ""},
        {"name only", "07 01 6d"},
        {"name is not a string", "03 01000000 00"},
        {"trailing bytes", "07 01 6d 00 00"},
        {"bad argument", "07 01 6d 05"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(MethodCodec::decodeCall(hex(c.bytes)));
    }

    // The code must be a string, and the message a string or null, so the 01 for true is refused
    // in its place. A reply must also end exactly where its last value ends.
    const struct {
        const char* name;
        const char* bytes;
    } replies[] = {
        {"unknown envelope", "02 00"},
        {"success without value", "00"},
        {"success with trailing bytes", "00 01 01"},
        {"error code not a string", "01 03 01000000 00 00"},
        {"error message not a string", "01 07 01 45 01 00"},
        {"error without details", "01 07 01 45 00"},
        {"error with trailing bytes", "01 07 01 45 00 00 00"},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(MethodCodec::decodeReply(hex(r.bytes)));
    }
}

TEST(MethodCodec, EveryTruncationOfAnEnvelopeIsRejected)
{
    // The nested map puts strings, sizes, padding and a double into the frame, so the cuts fall
    // inside each of them. The loop stops before the full length, which would decode.
    const QByteArray call =
        MethodCodec::encodeCall({"speakQuib", map({{"text", "hola"}, {"rate", 0.52}})});
    for (qsizetype length = 0; length < call.size(); ++length)
        EXPECT_FALSE(MethodCodec::decodeCall(call.left(length))) << length;

    // Details that are not null make the error longer than its fixed parts, so cuts inside the
    // last value are covered as well.
    const QByteArray error = MethodCodec::encodeError({"NO_PERMISSION", "no", map({{"x", 1.0}})});
    const QByteArray success = MethodCodec::encodeSuccess(ValueList{"a", 2.0});
    // Length zero is the not-implemented reply, so truncation starts at one byte.
    for (const QByteArray& reply : {error, success})
        for (qsizetype length = 1; length < reply.size(); ++length)
            EXPECT_FALSE(MethodCodec::decodeReply(reply.left(length))) << length;
}
