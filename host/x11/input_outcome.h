#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quib {

// Why a click, a key or typing did not reach the desktop.
enum class InputFailure {
    NotAllowed,    // the desktop lets no synthetic input through (no permission, no session)
    NoPointer,     // input is allowed, but not the pointer
    NoKeyboard,    // input is allowed, but not the keyboard
    OutsideScreen, // the point lies where the pointer cannot be put
    UnknownKey,    // a key or modifier the keyboard cannot produce
    NotDelivered,  // the desktop turned the events down
    // Only where the desktop asks the user before it lets input through (its portal):
    NotAsked,  // nobody has asked it yet in this run: ask first (requestInput), then act
    NoDevices, // it was asked and gave neither the keyboard nor the pointer
    Refused,   // the user said no in its dialog
};

// What became of one input operation: delivered, or why not (with the desktop's own words in
// `detail` where it gave any).
struct InputOutcome {
    std::optional<InputFailure> failure;
    QString detail;

    static InputOutcome delivered() { return {}; }
    static InputOutcome failed(InputFailure why, QString detail = {}) { return {why, std::move(detail)}; }
    explicit operator bool() const { return !failure; }
};

using InputDone = std::function<void(const InputOutcome&)>;

// The reason's code on the channel ("NOT_ALLOWED", "NO_POINTER", ...).
QString inputFailureCode(InputFailure failure);

} // namespace quib
