#pragma once

#include "channel/value.h"

#include <QByteArray>

#include <cstdint>

namespace quib::channel
{

// Reads values in the standard codec's layout. Errors are sticky: after the first problem
// (truncation, unknown type byte, invalid UTF-8, nesting deeper than kMaxDepth) every read
// gives a null value or zero and ok() stays false, so a caller checks once at the end.
// Never reads past the end and never allocates more than the remaining bytes can justify.
class ValueReader
{
  public:
    static constexpr int kMaxDepth = 256;

    // `bytes` must outlive the reader.
    explicit ValueReader(const QByteArray& bytes);

    std::uint8_t readByte();
    Value readValue();

    bool ok() const { return !failed_; }
    bool atEnd() const { return pos_ == size_; }

  private:
    Value readValueOfType(std::uint8_t type);
    std::uint32_t readSize();
    template <typename T> T readLittleEndian();
    const char* take(std::uint64_t length);
    void skipTo(int alignment);
    void fail() { failed_ = true; }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace quib::channel
