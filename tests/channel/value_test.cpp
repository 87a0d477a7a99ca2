/*
 * Pins down reading from a Value: a typed read that does not fit the held type gives an empty
 * optional, and a lookup that finds nothing gives null, so lookups can be chained without checks.
 */
#include "channel/value.h"

#include <gtest/gtest.h>

using namespace quib::channel;

TEST(Value, TypedReadsAcceptOnlyTheirTypes)
{
    const Value i32(std::int32_t{-7});
    const Value i64(std::int64_t{1} << 40);
    const Value d(2.5);
    const Value s("texto");
    const Value b(true);

    EXPECT_EQ(i32.toInt(), -7);
    EXPECT_EQ(i64.toInt(), std::int64_t{1} << 40);
    EXPECT_FALSE(d.toInt());
    EXPECT_FALSE(s.toInt());

    EXPECT_EQ(i32.toNumber(), -7.0);
    // toNumber() widens both integer types; 2^40 is below 2^53, so the double holds it exactly.
    EXPECT_EQ(i64.toNumber(), static_cast<double>(std::int64_t{1} << 40));
    EXPECT_EQ(d.toNumber(), 2.5);
    EXPECT_FALSE(b.toNumber());
    EXPECT_FALSE(Value().toNumber());

    EXPECT_EQ(b.toBool(), true);
    EXPECT_FALSE(i32.toBool());
    EXPECT_EQ(s.toString(), QStringLiteral("texto"));
    // Bytes are not text, even when they would be valid UTF-8.
    EXPECT_FALSE(Value(QByteArray("texto")).toString());
}

TEST(Value, MemberLookupGivesNullWhenAbsentOrNotAMap)
{
    const Value m(map({{"kind", "partial"}, {"id", 2}}));
    EXPECT_EQ(m["kind"].toString(), QStringLiteral("partial"));
    EXPECT_EQ(m["id"].toInt(), 2);
    EXPECT_TRUE(m["missing"].isNull());
    EXPECT_TRUE(Value(ValueList{Value("kind")})["kind"].isNull());
    EXPECT_TRUE(Value("kind")["kind"].isNull());
    EXPECT_TRUE(Value()["kind"].isNull());
    // Keys are typed: an integer key is not found by its decimal text.
    const Value intKeyed(ValueMap{{Value(1), Value("one")}});
    EXPECT_TRUE(intKeyed["1"].isNull());
}

TEST(Value, MapBuilderKeepsTheLastOfARepeatedKey)
{
    // The order of the initializer decides: the second "a" replaces 1 with 2.
    const ValueMap m = map({{"a", 1}, {"a", 2}});
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Value(m)["a"].toInt(), 2);
}
