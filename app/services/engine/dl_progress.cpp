/*
 * Estimates a download's remaining time: 1500 bytes left at 1000 per second round to 2 seconds.
 */
#include "app/services/engine/dl_progress.h"

#include <cmath>

namespace quib {

std::optional<std::chrono::seconds> DlProgress::eta() const
{
    if (bytesPerSec <= 1.0 || total <= 0)
        return std::nullopt;
    return std::chrono::seconds(std::llround(double(total - received) / bytesPerSec));
}

} // namespace quib
