/*
 * Turns wire bytes into Value trees by moving one position forward through the buffer. readValue
 * reads a type byte and hands it to readValueOfType, which calls back into readValue for list
 * elements and map entries. Every advance goes through take, the one place that moves pos_, so a
 * new read must use it too. Once failed_ is set, take refuses further reads and the recursion
 * unwinds.
 */
#include "channel/value_reader.h"

#include "channel/wire_type.h"

#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <cstring>

namespace quib::channel
{

ValueReader::ValueReader(const QByteArray& bytes) : data_(bytes.constData()), size_(bytes.size()) {}

const char* ValueReader::take(std::uint64_t length)
{
    // Comparing with what is left, rather than adding length to pos_, cannot overflow, and it
    // keeps pos_ at or below size_.
    if (failed_ || length > static_cast<std::uint64_t>(size_ - pos_)) {
        fail();
        return nullptr;
    }
    const char* start = data_ + pos_;
    pos_ += static_cast<qsizetype>(length);
    return start;
}

template <typename T> T ValueReader::readLittleEndian()
{
    const char* bytes = take(sizeof(T));
    if (!bytes)
        return T{};
    T value;
    // The bytes may sit at an address not aligned for T, so they are copied rather than read
    // through a cast pointer.
    std::memcpy(&value, bytes, sizeof value);
    return qFromLittleEndian(value);
}

std::uint8_t ValueReader::readByte()
{
    return readLittleEndian<std::uint8_t>();
}

std::uint32_t ValueReader::readSize()
{
    // After a failure this byte is 0, so the size is 0. The bytes FE 2C 01 give 300.
    const std::uint8_t first = readByte();
    if (first < kSizeOneByteLimit)
        return first;
    if (first == kSize16Marker)
        return readLittleEndian<std::uint16_t>();
    return readLittleEndian<std::uint32_t>();
}

void ValueReader::skipTo(int alignment)
{
    // Counted from the start of the bytes: a Float64 type byte at 0 leaves pos_ at 1, so 7 bytes
    // are skipped.
    const qsizetype remainder = pos_ % alignment;
    if (remainder != 0)
        take(static_cast<std::uint64_t>(alignment - remainder));
}

Value ValueReader::readValue()
{
    const std::uint8_t type = readByte();
    if (failed_)
        return {};
    // Bounds the recursion: the outermost value enters at depth 0, so 256 nested values pass and
    // the 257th fails.
    if (depth_ >= kMaxDepth) {
        fail();
        return {};
    }
    ++depth_;
    Value value = readValueOfType(type);
    --depth_;
    // A list or map that broke off partway is dropped whole.
    return failed_ ? Value() : value;
}

Value ValueReader::readValueOfType(std::uint8_t type)
{
    switch (static_cast<WireType>(type)) {
    case WireType::Null:
        return {};
    case WireType::True:
        return true;
    case WireType::False:
        return false;
    case WireType::Int32:
        return readLittleEndian<std::int32_t>();
    case WireType::Int64:
        return readLittleEndian<std::int64_t>();
    case WireType::Float64:
        skipTo(8);
        return std::bit_cast<double>(readLittleEndian<std::uint64_t>());
    case WireType::String: {
        const std::uint32_t length = readSize();
        const char* bytes = take(length);
        if (!bytes)
            return {};
        // Stateless so a truncated sequence at the end is an error, and the initial BOM is
        // kept because it is part of the text that was sent.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder(QByteArrayView(bytes, length));
        if (decoder.hasError()) {
            fail();
            return {};
        }
        return text;
    }
    case WireType::Bytes: {
        const std::uint32_t length = readSize();
        const char* bytes = take(length);
        if (!bytes)
            return {};
        return QByteArray(bytes, length);
    }
    case WireType::List: {
        const std::uint32_t count = readSize();
        // Every element takes at least one byte: an impossible count fails before reserving.
        if (failed_ || count > static_cast<std::uint64_t>(size_ - pos_)) {
            fail();
            return {};
        }
        ValueList list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count && !failed_; ++i)
            list.push_back(readValue());
        return list;
    }
    case WireType::Map: {
        const std::uint32_t count = readSize();
        // An entry needs at least two bytes, one for the key and one for the member.
        if (failed_ || count > static_cast<std::uint64_t>(size_ - pos_) / 2) {
            fail();
            return {};
        }
        ValueMap members;
        for (std::uint32_t i = 0; i < count && !failed_; ++i) {
            // Key and member are read in separate statements because the evaluation order of call
            // arguments is not fixed.
            Value key = readValue();
            Value member = readValue();
            // A repeated key keeps its last value, as a map literal would.
            members.insert_or_assign(std::move(key), std::move(member));
        }
        return members;
    }
    }
    // Type bytes without a case above end here.
    fail();
    return {};
}

} // namespace quib::channel
