/*
 * Estimates writing speed from measurements and steps down the catalogue while a model looks too
 * slow. Stepping towards index 0 relies on the catalogue running from lightest to heaviest and not
 * being empty.
 */
#include "app/services/speed_advice.h"

#include <cmath>
#include <limits>

namespace quib {

std::optional<double> expectedTokensPerSec(const ModelSpec& spec, const QMap<QString, ModelSpeed>& measured)
{
    if (const auto it = measured.find(spec.id); it != measured.end())
        return it->tokensPerSec;
    std::optional<double> estimate;
    double nearest = std::numeric_limits<double>::infinity();
    for (const ModelSpec& other : catalog()) {
        const auto it = measured.find(other.id);
        if (it == measured.end())
            continue;
        // The logarithm compares ratios, so half and double the size are equally far away.
        const double distance = std::abs(std::log(double(other.sizeBytes) / double(spec.sizeBytes)));
        if (distance < nearest) {
            nearest = distance;
            // A 4 GB model measured at 10 tokens per second predicts 5 for an 8 GB one.
            estimate = it->tokensPerSec * double(other.sizeBytes) / double(spec.sizeBytes);
        }
    }
    return estimate;
}

ModelSpec lighterWhenSlow(const ModelSpec& pick, const QMap<QString, ModelSpeed>& measured)
{
    const auto& models = catalog();
    size_t index = 0;
    while (index + 1 < models.size() && models[index].id != pick.id)
        ++index;
    // A pick outside the catalogue is returned unchanged.
    if (models[index].id != pick.id)
        return pick;
    while (index > 0) {
        const auto speed = expectedTokensPerSec(models[index], measured);
        // Without an estimate there is no reason to step down; exactly 5 is fast enough.
        if (!speed || *speed >= kMinTokensPerSec)
            break;
        --index;
    }
    return models[index];
}

} // namespace quib
