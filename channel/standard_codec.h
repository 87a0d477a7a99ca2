#pragma once

#include "channel/value.h"

#include <QByteArray>

#include <optional>

namespace quib::channel {

// The UI engine's standard message codec. Decoding never throws and never reads past the end:
// truncated frames, unknown type bytes, sizes past the end, invalid UTF-8, nesting deeper than
// ValueReader::kMaxDepth and bytes after the value all give nothing.
class StandardCodec {
public:
    static QByteArray encode(const Value& value);
    static std::optional<Value> decode(const QByteArray& bytes);
};

} // namespace quib::channel
