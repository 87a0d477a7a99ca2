#pragma once

#include "app/services/catalog.h"
#include "app/services/model_speed.h"

#include <QMap>

#include <optional>

namespace quib {

// Below this many tokens per second a reply takes long enough to feel broken.
inline constexpr double kMinTokensPerSec = 5;

// How many tokens per second `spec` writes on this machine: measured, else scaled from the
// measured model nearest in size (writing is bound by memory traffic, so the speed goes with
// the inverse of the file's size). None before any measurement.
std::optional<double> expectedTokensPerSec(const ModelSpec& spec, const QMap<QString, ModelSpeed>& measured);

// `pick`, or when it is expected to write under kMinTokensPerSec, the largest lighter model
// that is not (the lightest when none is).
ModelSpec lighterWhenSlow(const ModelSpec& pick, const QMap<QString, ModelSpeed>& measured);

} // namespace quib
