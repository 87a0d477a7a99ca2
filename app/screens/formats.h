#pragma once

#include "app/services/catalog.h"
#include "app/services/engine/dl_progress.h"
#include "app/services/model_speed.h"
#include "app/services/system_info.h"
#include "app/services/tts/voice.h"

#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace quib {

// The texts and number mappings that the screens show, as pure functions.

// "quedan N min" (estimate of a minute or more: whole minutes + 1), "quedan N s" (seconds
// clamped to 1..59), or empty without an estimate.
QString remainingLabel(std::optional<std::chrono::seconds> eta);
// "P%  ·  R de T MB  ·  S MB/s  ·  quedan …" for one progress report; "R MB  ·  S MB/s" when
// the size is unknown. Without an estimate the "quedan" part is left out.
QString downloadStatusLine(const DlProgress& progress);
// The progress bar's fraction, or nothing when the bar should run indeterminate.
std::optional<double> downloadFraction(const std::optional<DlProgress>& progress);

// The model choice's bubble, naming the detected hardware and the recommended model.
QString hardwareLine(const std::optional<SystemInfo>& info, const ModelSpec& recommended);
// A model's file is "slow" when it is larger than 0.6 x the memory (never without hardware
// information).
bool isSlow(const ModelSpec& model, const std::optional<SystemInfo>& info);
// "en tu equipo: ~N palabras/s" for a model measured here (words it writes per second,
// rounded), "en tu equipo: menos de 1 palabra/s" under one; empty when not measured.
QString speedLine(const std::optional<ModelSpeed>& speed);
// "Descargar " + name + " · " + size label.
QString downloadButtonLabel(const ModelSpec& model);
// name + " · " + size label.
QString modelSummary(const ModelSpec& model);

// A voice as the voice list shows it: its language and country in their own words, with the
// voice's variant ("Español (España) · Antonio" for "Spanish (Spain)+Antonio", es-ES). A voice
// with a name of its own keeps it ("Mónica · Español (España)").
QString voiceLabel(const Voice& voice);

// The idle slider: 20 positions from 30 s to 601 ("nunca") in steps of 571/19.
constexpr int kIdleSliderSteps = 19;
constexpr double kIdleSliderMin = 30;
constexpr double kIdleSliderMax = 601;
// "Dormirse tras: " + (nunca | N s | N min) + " sin hablarle".
QString idleLabel(int idleSleepSec);
// The slider value that shows a stored idle time: 0 ("nunca") at the right end, others clamped.
double idleSliderValue(int idleSleepSec);
// The value of slider position 0..19.
double idleSliderPositionValue(int position);
// The nearest slider position for a value.
int idleSliderPosition(double value);
// What a slider value stores: 0 above 600 s, otherwise the value rounded to whole seconds.
int idleFromSlider(double value);

// The pitch slider: 0..1200 cents in steps of 50.
int pitchSliderValue(double voiceCents);

} // namespace quib
