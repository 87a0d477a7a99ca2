#pragma once

#include "channel/value.h"

#include <QByteArray>

#include <optional>

namespace quib::channel {

// The UI engine's standard message codec. Decoding never throws and never reads past the end:
// truncated frames, unknown type bytes and sizes past the end give nothing.
class StandardCodec {
public:
    static QByteArray encode(const Value& value);
    static std::optional<Value> decode(const QByteArray& bytes);
};

} // namespace quib::channel
