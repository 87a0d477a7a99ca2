/*
 * Holds the codec to exact wire bytes and checks that decoding turns them back into equal values.
 * Hand-written hex frames fix the type bytes, the little-endian numbers, the padding that puts a
 * float64 on a multiple of 8, and the size escapes. Round trips then cover values too large or too
 * deep to write out by hand. The last tests feed broken, over-deep and cut frames, where decode()
 * must give an empty optional instead of a partial value.
 */
#include "channel/standard_codec.h"
#include "channel/value_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quib::channel;

namespace
{

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text)); // spaces are skipped
}

// `levels` values nested inside each other: levels - 1 one-element lists around a null.
QByteArray nestedLists(int levels)
{
    QByteArray bytes;
    for (int i = 1; i < levels; ++i)
        bytes.append("\x0c\x01", 2);
    // The char overload adds a real zero byte, the null's type code: nestedLists(3) gives 0c 01 0c
    // 01 00, and one level is the bare 00.
    bytes.append('\0');
    return bytes;
}

struct Vector {
    const char* name;
    Value value;
    const char* bytes;
};

} // namespace

TEST(StandardCodec, EncodesEachTypeByteExactly)
{
    // Padding goes between the type byte and the float64 and is counted from the frame's start.
    // Alone, 06 ends at offset 1, so 7 zeros follow; in {true, 1.5} the bytes 0c 02 01 06 end at
    // 4, so 4 follow; after an int32, 06 ends at 8 and none is needed. Integers keep the width of
    // their C++ type, hence the explicit std::int32_t and std::int64_t.
    const Vector vectors[] = {
        {"null", Value(), "00"},
        {"true", true, "01"},
        {"false", false, "02"},
        {"int32 zero", std::int32_t{0}, "03 00000000"},
        {"int32 1000", std::int32_t{1000}, "03 e8030000"},
        {"int32 -1", std::int32_t{-1}, "03 ffffffff"},
        {"int32 min", std::numeric_limits<std::int32_t>::min(), "03 00000080"},
        {"int64 small stays int64", std::int64_t{5}, "04 0500000000000000"},
        {"int64 -2", std::int64_t{-2}, "04 feffffffffffffff"},
        {"int64 2^40", std::int64_t{1} << 40, "04 0000000000010000"},
        {"float64 padded to 8", 1.5, "06 00000000000000 000000000000f83f"},
        {"float64 negative zero", -0.0, "06 00000000000000 0000000000000080"},
        {"empty string", "", "07 00"},
        {"ascii string", "abc", "07 03 616263"},
        {"string size counts utf-8 bytes", QString::fromUtf8("ñ😀"), "07 06 c3b1 f09f9880"},
        {"string with nul", QString(QChar(0)), "07 01 00"},
        {"bytes", QByteArray("\x01\x00\xff", 3), "08 03 0100ff"},
        {"empty list", ValueList{}, "0c 00"},
        {"list", ValueList{std::int32_t{1}, "a"}, "0c 02 03 01000000 07 01 61"},
        {"float64 aligned inside a list", ValueList{true, 1.5},
         "0c 02 01 06 00000000 000000000000f83f"},
        {"float64 aligned after a string", ValueList{"abcd", 2.0},
         "0c 02 07 04 61626364 06 00000000000000 0000000000000040"},
        {"float64 already aligned", ValueList{std::int32_t{0}, 1.0},
         "0c 02 03 00000000 06 000000000000f03f"},
        {"empty map", ValueMap{}, "0d 00"},
        {"float64 aligned inside a map", map({{"a", 1.5}}),
         "0d 01 07 01 61 06 0000 000000000000f83f"},
        {"map keys in order", map({{"b", 1}, {"a", 2}}),
         "0d 02 07 01 61 03 02000000 07 01 62 03 01000000"},
        {"nested maps", map({{"a", map({{"b", Value()}})}}), "0d 01 07 01 61 0d 01 07 01 62 00"},
        {"non-string keys", ValueMap{{Value(std::int32_t{-1}), Value(false)}},
         "0d 01 03 ffffffff 02"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        // Both sides are compared as spaced hex, so a failure shows the differing byte. This is
        // also the check on the sign of -0.0, since as doubles it equals 0.0.
        EXPECT_EQ(StandardCodec::encode(v.value).toHex(' '), hex(v.bytes).toHex(' '));
        const std::optional<Value> decoded = StandardCodec::decode(hex(v.bytes));
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(*decoded == v.value);
    }
}

TEST(StandardCodec, SizesEscapeAt254AndPast65535)
{
    const struct {
        qsizetype length;
        const char* prefix;
    } cases[] = {
        {253, "07 fd"},
        {254, "07 fe fe00"},
        {65535, "07 fe ffff"},
        {65536, "07 ff 00000100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QString text(c.length, QLatin1Char('x'));
        const QByteArray encoded = StandardCodec::encode(text);
        const QByteArray prefix = hex(c.prefix);
        EXPECT_EQ(encoded.left(prefix.size()).toHex(' '), prefix.toHex(' '));
        EXPECT_EQ(encoded.size(), prefix.size() + c.length);
        // An empty optional never equals a Value, so this one comparison also fails when decoding
        // does.
        EXPECT_TRUE(StandardCodec::decode(encoded) == Value(text));
    }
    // Element counts use the same escapes.
    const ValueList many(300, Value(true));
    const QByteArray encoded = StandardCodec::encode(many);
    EXPECT_EQ(encoded.left(4).toHex(' '), hex("0c fe 2c01").toHex(' '));
    EXPECT_TRUE(StandardCodec::decode(encoded) == Value(many));
}

TEST(StandardCodec, DecoderAcceptsLongFormSizesForShortValues)
{
    // The encoder would write 07 01 61 for this string. Size 1 spelled in 16 or 32 bits decodes
    // too, so re-encoding a received frame need not give the same bytes.
    EXPECT_TRUE(StandardCodec::decode(hex("07 fe 0100 61")) == Value("a"));
    EXPECT_TRUE(StandardCodec::decode(hex("08 ff 01000000 2a")) == Value(QByteArray("*")));
}

TEST(StandardCodec, RoundTripsValues)
{
    Value nested;
    // Wraps the previous value 100 times, giving 101 levels counted as nestedLists() does.
    // kMaxDepth must stay at least that for this value to decode.
    for (int i = 0; i < 100; ++i)
        nested = ValueList{nested, std::int32_t{i}};
    // The 70000-element list needs a 32-bit count and the 1000 zero bytes a 16-bit size. The byte
    // order mark is part of the text and must survive. The split literal keeps the c of "cita" out
    // of the hex escape before it, which would otherwise read on as \x9cc.
    const Value values[] = {
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        QString(QChar(0xfeff)) + QStringLiteral("starts with a byte order mark"),
        QString::fromUtf8("línea\nsegunda \xe2\x80\x9c"
                          "cita\xe2\x80\x9d"),
        QByteArray(1000, '\0'),
        ValueList(70000, Value(std::int32_t{7})),
        nested,
        map({{"lines",
              ValueList{map({{"t", "Hola"}, {"x", 1.0}, {"y", 2.5}, {"w", 30.0}, {"h", 12.0}})}},
             {"width", 1440.0},
             {"height", 900.0}}),
        ValueMap{{Value(ValueList{Value(1.5)}), Value(QByteArray("k"))},
                 {Value(), Value("null key")}},
    };
    for (const Value& value : values) {
        const std::optional<Value> decoded = StandardCodec::decode(StandardCodec::encode(value));
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(*decoded == value)
            << StandardCodec::encode(value).left(64).toHex(' ').constData();
    }
    // NaN is not equal to itself; compare the payload instead.
    const std::optional<Value> nan = StandardCodec::decode(StandardCodec::encode(std::nan("")));
    ASSERT_TRUE(nan && nan->as<double>());
    EXPECT_TRUE(std::isnan(*nan->as<double>()));
}

TEST(StandardCodec, RepeatedMapKeyKeepsTheLastValue)
{
    const std::optional<Value> decoded =
        StandardCodec::decode(hex("0d 02 07 01 61 03 01000000 07 01 61 03 02000000"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->toMap()->size(), 1u);
    EXPECT_EQ((*decoded)["a"].toInt(), 2);
}

TEST(StandardCodec, RejectsMalformedFrames)
{
    // A frame is exactly one value using all its bytes, so leftovers fail as well as shortages.
    // The unpadded float64 fails since skipping to offset 8 leaves one byte of the eight it needs.
    // The huge counts announce 4294967295 entries in a few bytes, and the nesting bomb is 399999
    // bytes long: allocating by the count or recursing without a limit would exhaust memory or
    // stack.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"unknown type 5", hex("05")},
        {"int32 list", hex("09 00")},
        {"int64 list", hex("0a 00")},
        {"float64 list", hex("0b 00")},
        {"float32 list", hex("0e 00")},
        {"unknown type 15", hex("0f")},
        {"unknown type 255", hex("ff")},
        {"unknown type inside a list", hex("0c 01 05")},
        {"short int32", hex("03 000000")},
        {"short int64", hex("04 00000000000000")},
        {"float64 without its padding", hex("06 000000000000f83f")},
        {"string past the end", hex("07 05 6162")},
        {"16-bit size cut", hex("07 fe 01")},
        {"32-bit size past the end", hex("07 ff ffffffff 61")},
        {"bytes past the end", hex("08 02 00")},
        {"list count past the end", hex("0c 03 00 00")},
        {"huge list count", hex("0c ff ffffffff 00 00 00")},
        {"huge map count", hex("0d ff ffffffff 00 00 00 00")},
        {"map missing its last value", hex("0d 01 07 01 61")},
        {"trailing byte after null", hex("00 00")},
        {"trailing bytes after int32", hex("03 01000000 ff")},
        {"trailing bytes after a map", hex("0d 00 0d 00")},
        {"invalid utf-8", hex("07 01 ff")},
        {"cut utf-8 sequence", hex("07 01 c3")},
        {"utf-8 encoded surrogate", hex("07 03 eda080")},
        {"overlong utf-8", hex("07 02 c0af")},
        {"nesting one level too deep", nestedLists(ValueReader::kMaxDepth + 1)},
        {"nesting bomb", nestedLists(200000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(StandardCodec::decode(c.bytes));
    }
    // With the kMaxDepth + 1 case above, this pins the limit as inclusive.
    EXPECT_TRUE(StandardCodec::decode(nestedLists(ValueReader::kMaxDepth)));
}

TEST(StandardCodec, EveryTruncationOfAValidFrameIsRejected)
{
    const QByteArray frame = StandardCodec::encode(map({
        {"n", Value()},
        {"b", true},
        {"i", std::int32_t{-5}},
        {"l", std::int64_t{1} << 50},
        {"d", 0.25},
        {"s", QString(300, QLatin1Char('s'))},
        {"bytes", QByteArray(300, 'x')},
        {"list", ValueList{false, 3.0, map({{"deep", ValueList{"x"}}})}},
    }));
    // Without this, a frame that never decodes would pass the loop below.
    ASSERT_TRUE(StandardCodec::decode(frame));
    for (qsizetype length = 0; length < frame.size(); ++length) {
        if (StandardCodec::decode(frame.left(length))) {
            ADD_FAILURE() << "prefix of " << length << " bytes decoded";
            break;
        }
    }
}
