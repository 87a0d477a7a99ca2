#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace quib {

// One progress report of a download. Immutable.
struct DlProgress {
    qint64 received = 0;     // bytes of the file present so far, earlier attempts included
    qint64 total = 0;        // announced length plus the bytes present at the start; 0 unknown
    double bytesPerSec = 0;  // smoothed speed; 0 until the first measurement

    // Time left in whole seconds (rounded): none while the speed is 1.0 or less or the total
    // is unknown.
    std::optional<std::chrono::seconds> eta() const;
};

} // namespace quib
