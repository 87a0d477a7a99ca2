/*
 * Throws thousands of random and damaged frames at the standard and method codecs. Each frame
 * passes through feed, which runs the decoders and sends what they accept round once more, so the
 * test looks for unstable encodings as well as crashes. A fixed seed repeats the same sequence on
 * the same standard library, which makes a failure reproducible.
 */
#include "channel/method_codec.h"
#include "channel/standard_codec.h"

#include <gtest/gtest.h>

#include <random>

using namespace quib::channel;

namespace
{

// Bytes that steer the decoder into its interesting paths: every type byte, the size
// escapes and a few arbitrary ones.
constexpr unsigned char kAlphabet[] = {0, 1, 2,  3,   4,   6,   7,    8,    12,  13,
                                       5, 9, 14, 253, 254, 255, 0x61, 0xc3, 0x80};

// Anything that decodes must re-encode to bytes that decode to the same encoding again.
void checkStable(const std::optional<Value>& value)
{
    // Rejecting a frame is a proper outcome; only accepted ones have more to prove.
    if (!value)
        return;
    const QByteArray once = StandardCodec::encode(*value);
    const std::optional<Value> again = StandardCodec::decode(once);
    ASSERT_TRUE(again);
    // The encodings are compared, not the values, because random bytes can decode to a NaN, which
    // is not equal to itself.
    EXPECT_EQ(StandardCodec::encode(*again), once);
}

void feed(const QByteArray& bytes)
{
    checkStable(StandardCodec::decode(bytes));
    if (const auto call = MethodCodec::decodeCall(bytes)) {
        const auto again = MethodCodec::decodeCall(MethodCodec::encodeCall(*call));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->method, call->method);
    }
    (void)MethodCodec::decodeReply(bytes);
}

} // namespace

TEST(CodecFuzz, RandomAndMutatedFramesNeverCrash)
{
    std::mt19937 random(20240611);
    // Gives 0 to n - 1 and needs n to be at least 1. That is why an empty frame is not overwritten
    // below, and why the cut and insert positions add one.
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    for (int i = 0; i < 4000; ++i) {
        QByteArray bytes;
        const int length = below(48);
        for (int j = 0; j < length; ++j)
            bytes.append(
                static_cast<char>(below(3) == 0 ? below(256) : kAlphabet[below(sizeof kAlphabet)]));
        feed(bytes);
    }

    // Whole valid frames, so that small edits reach nested maps, lists and envelopes that purely
    // random bytes would seldom get to.
    const QByteArray seeds[] = {
        StandardCodec::encode(map({{"kind", "partial"}, {"text", "abre el navegador"}})),
        StandardCodec::encode(
            ValueList{1.5, std::int64_t{-9}, QByteArray("\x89PNG", 4), ValueMap{}, Value()}),
        MethodCodec::encodeCall({"ocrScreen", Value()}),
        MethodCodec::encodeError({"CAPTURE_FAILED", "x", ValueList{2.0}}),
        MethodCodec::encodeSuccess(map({{"lines", ValueList{map({{"t", "a"}, {"x", 1.0}})}}})),
    };
    for (int i = 0; i < 4000; ++i) {
        QByteArray bytes = seeds[below(std::size(seeds))];
        // One to three edits on the same copy, each working on what the last one left.
        for (int edits = 1 + below(3); edits > 0; --edits) {
            switch (below(3)) {
            case 0: // overwrite
                if (!bytes.isEmpty())
                    bytes[below(bytes.size())] = static_cast<char>(below(256));
                break;
            case 1: // cut
                // May keep the whole frame or nothing of it, so a later edit can meet an empty
                // buffer.
                bytes.truncate(below(bytes.size() + 1));
                break;
            default: // insert
                bytes.insert(below(bytes.size() + 1),
                             static_cast<char>(kAlphabet[below(sizeof kAlphabet)]));
                break;
            }
        }
        feed(bytes);
    }
}
