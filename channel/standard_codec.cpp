#include "channel/standard_codec.h"

#include "channel/value_reader.h"
#include "channel/value_writer.h"

namespace quib::channel
{

QByteArray StandardCodec::encode(const Value& value)
{
    QByteArray out;
    ValueWriter(out).writeValue(value);
    return out;
}

std::optional<Value> StandardCodec::decode(const QByteArray& bytes)
{
    ValueReader reader(bytes);
    Value value = reader.readValue();
    // Bytes after a complete value mean the frame is not what the sender wrote.
    if (!reader.ok() || !reader.atEnd())
        return std::nullopt;
    return value;
}

} // namespace quib::channel
