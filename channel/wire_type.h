#pragma once

#include <cstdint>

namespace quib::channel
{

// Type bytes of the standard codec. Typed numeric lists (9, 10, 11, 14) have no Value
// counterpart and are rejected when read.
enum class WireType : std::uint8_t {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    Float64 = 6,
    String = 7,
    Bytes = 8,
    List = 12,
    Map = 13,
};

// Sizes below this take one byte; the two markers announce a uint16 or a uint32 size.
constexpr std::uint8_t kSizeOneByteLimit = 254;
constexpr std::uint8_t kSize16Marker = 254;
constexpr std::uint8_t kSize32Marker = 255;

} // namespace quib::channel
