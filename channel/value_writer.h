#pragma once

#include "channel/value.h"

#include <QByteArray>

#include <cstdint>

namespace quib::channel
{

// Appends values in the standard codec's layout to one buffer. Float64 alignment is measured
// from the start of that buffer, so a method envelope must be written through one writer.
// Strings and buffers longer than 4 GiB cannot be represented on the wire; the caller keeps
// messages far below that.
class ValueWriter
{
  public:
    explicit ValueWriter(QByteArray& out) : out_(out) {}

    void writeByte(std::uint8_t byte);
    void writeValue(const Value& value);

  private:
    void writeSize(std::uint64_t size);
    void writeBytes(const char* data, qsizetype length);
    template <typename T> void writeLittleEndian(T value);
    void alignTo(int alignment);

    QByteArray& out_;
};

} // namespace quib::channel
