/*
 * Serialises a Value tree by appending to the buffer the writer was given. writeValue picks a
 * lambda by the held alternative, which writes its type byte first and then the payload, and calls
 * writeValue again for list elements and map entries. Strings, buffers, lists and maps carry a
 * size before their content. The layout must stay in step with ValueReader, which takes the same
 * steps in the same order.
 */
#include "channel/value_writer.h"

#include "channel/wire_type.h"

#include <QtEndian>

#include <bit>
#include <type_traits>

namespace quib::channel
{

namespace
{

// Joins the lambdas into one callable, so std::visit picks among them by overload resolution.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

void ValueWriter::writeByte(std::uint8_t byte)
{
    out_.append(static_cast<char>(byte));
}

template <typename T> void ValueWriter::writeLittleEndian(T value)
{
    const T wire = qToLittleEndian(value);
    writeBytes(reinterpret_cast<const char*>(&wire), sizeof wire);
}

void ValueWriter::writeBytes(const char* data, qsizetype length)
{
    out_.append(data, length);
}

// 253 is written as FD, 254 as FE FE 00 and 65536 as FF 00 00 01 00.
void ValueWriter::writeSize(std::uint64_t size)
{
    if (size < kSizeOneByteLimit) {
        writeByte(static_cast<std::uint8_t>(size));
    } else if (size <= 0xffff) {
        writeByte(kSize16Marker);
        writeLittleEndian(static_cast<std::uint16_t>(size));
    } else {
        writeByte(kSize32Marker);
        writeLittleEndian(static_cast<std::uint32_t>(size));
    }
}

void ValueWriter::alignTo(int alignment)
{
    // Counts what the buffer already held, not just this value: at size 9 it adds 7 zero bytes, at
    // 16 none.
    const qsizetype remainder = out_.size() % alignment;
    if (remainder != 0)
        out_.append(alignment - remainder, '\0');
}

void ValueWriter::writeValue(const Value& value)
{
    auto type = [this](WireType t) { writeByte(static_cast<std::uint8_t>(t)); };
    std::visit(Overloaded{
                   [&](std::monostate) { type(WireType::Null); },
                   [&](bool b) { type(b ? WireType::True : WireType::False); },
                   [&](std::int32_t i) {
                       type(WireType::Int32);
                       writeLittleEndian(i);
                   },
                   [&](std::int64_t i) {
                       type(WireType::Int64);
                       writeLittleEndian(i);
                   },
                   [&](double d) {
                       type(WireType::Float64);
                       // Padding goes between the type byte and the number, where the reader's
                       // skipTo expects it.
                       alignTo(8);
                       writeLittleEndian(std::bit_cast<std::uint64_t>(d));
                   },
                   [&](const QString& s) {
                       type(WireType::String);
                       // The size counts UTF-8 bytes, not QString's UTF-16 units: "ñ" is one unit
                       // but two bytes.
                       const QByteArray utf8 = s.toUtf8();
                       writeSize(static_cast<std::uint64_t>(utf8.size()));
                       writeBytes(utf8.constData(), utf8.size());
                   },
                   [&](const QByteArray& b) {
                       type(WireType::Bytes);
                       writeSize(static_cast<std::uint64_t>(b.size()));
                       writeBytes(b.constData(), b.size());
                   },
                   [&](const ValueList& l) {
                       type(WireType::List);
                       writeSize(l.size());
                       for (const Value& element : l)
                           writeValue(element);
                   },
                   [&](const ValueMap& m) {
                       type(WireType::Map);
                       writeSize(m.size());
                       for (const auto& [key, member] : m) {
                           writeValue(key);
                           writeValue(member);
                       }
                   },
               },
               value.variant());
}

} // namespace quib::channel
