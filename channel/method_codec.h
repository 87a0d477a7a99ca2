#pragma once

#include "channel/value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace quib::channel {

struct MethodCall {
    QString method;
    Value arguments;
};

struct MethodError {
    QString code;
    Value message;   // string or null
    Value details;
};

struct NotImplemented {};

// The answer to a call: a success value, an error envelope, or not-implemented (empty reply).
using MethodResult = std::variant<Value, MethodError, NotImplemented>;

// The standard method codec over StandardCodec. Decoders give nothing for malformed bytes.
class MethodCodec {
public:
    static QByteArray encodeCall(const MethodCall& call);
    static std::optional<MethodCall> decodeCall(const QByteArray& bytes);

    static QByteArray encodeSuccess(const Value& result);
    // The message must be a string or null: the decoder rejects any other type.
    static QByteArray encodeError(const MethodError& error);
    // An empty reply means not-implemented; a malformed one gives nothing.
    static std::optional<MethodResult> decodeReply(const QByteArray& bytes);
};

} // namespace quib::channel
