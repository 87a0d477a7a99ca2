/*
 * Turns method calls and their replies into bytes and back. A call is two values in a row, the
 * method name and its arguments. A reply starts with an envelope byte, followed by one value for
 * success or three for an error, while a reply of no bytes means not implemented. Both decoders
 * accept only input that is consumed exactly, and return nullopt otherwise.
 */
#include "channel/method_codec.h"

#include "channel/value_reader.h"
#include "channel/value_writer.h"

namespace quib::channel
{

namespace
{

constexpr std::uint8_t kSuccessEnvelope = 0;
constexpr std::uint8_t kErrorEnvelope = 1;

} // namespace

QByteArray MethodCodec::encodeCall(const MethodCall& call)
{
    QByteArray out;
    ValueWriter writer(out);
    writer.writeValue(call.method);
    writer.writeValue(call.arguments);
    return out;
}

std::optional<MethodCall> MethodCodec::decodeCall(const QByteArray& bytes)
{
    ValueReader reader(bytes);
    Value method = reader.readValue();
    Value arguments = reader.readValue();
    // Checked once after both reads: truncated input, trailing bytes or a name that is not a
    // string all reject the call, which MethodChannel then answers as not implemented.
    if (!reader.ok() || !reader.atEnd() || !method.is<QString>())
        return std::nullopt;
    return MethodCall{*method.as<QString>(), std::move(arguments)};
}

QByteArray MethodCodec::encodeSuccess(const Value& result)
{
    QByteArray out;
    ValueWriter writer(out);
    // Even a null result is sent behind this byte, so a success is never mistaken for the empty
    // reply.
    writer.writeByte(kSuccessEnvelope);
    writer.writeValue(result);
    return out;
}

QByteArray MethodCodec::encodeError(const MethodError& error)
{
    QByteArray out;
    ValueWriter writer(out);
    writer.writeByte(kErrorEnvelope);
    writer.writeValue(error.code);
    writer.writeValue(error.message);
    writer.writeValue(error.details);
    return out;
}

std::optional<MethodResult> MethodCodec::decodeReply(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return NotImplemented{};
    ValueReader reader(bytes);
    const std::uint8_t envelope = reader.readByte();
    if (envelope == kSuccessEnvelope) {
        Value result = reader.readValue();
        if (!reader.ok() || !reader.atEnd())
            return std::nullopt;
        return MethodResult(std::move(result));
    }
    if (envelope == kErrorEnvelope) {
        Value code = reader.readValue();
        Value message = reader.readValue();
        Value details = reader.readValue();
        // The code must be a string and the message a string or null; details may hold any value.
        if (!reader.ok() || !reader.atEnd() || !code.is<QString>() ||
            !(message.isNull() || message.is<QString>()))
            return std::nullopt;
        return MethodResult(
            MethodError{*code.as<QString>(), std::move(message), std::move(details)});
    }
    // An unknown envelope byte, such as 2, is malformed, which invokeMethod reports as
    // MALFORMED_REPLY.
    return std::nullopt;
}

} // namespace quib::channel
