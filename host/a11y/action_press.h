#pragma once

#include "host/a11y/atspi_bus.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace quib {

// Presses a thing of another application's window by its own accessible action ("click",
// "press", "jump" or "activate"), and looks for something to come of it: the thing or its window
// changed or went away, or its application told of a change, within `confirmLimit` (on the
// bus's clock). Main thread only.
class ActionPress {
public:
    static constexpr std::chrono::milliseconds kConfirmLimit{1000};
    // Waits between two looks for an effect; a real timer unless a test moves its own clock.
    using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    explicit ActionPress(AtspiBus& bus, std::chrono::milliseconds confirmLimit = kConfirmLimit, Pause pause = {});

    enum class Outcome {
        NotPressed,  // no such action, the application refused or did not answer
        Confirmed,   // pressed, and the thing or its window changed
        Unconfirmed, // the application says it pressed it, and nothing it shows changed
    };
    QCoro::Task<Outcome> press(AccessibleRef target, AccessibleRef window);
    // Gives the keyboard to a field (what a click on its label does).
    QCoro::Task<Outcome> focus(AccessibleRef field);

private:
    struct Look {
        bool gone = false;
        QList<uint> targetState, windowState;
        QString targetName, windowName;
        int windowChildren = -1;
        bool operator==(const Look&) const = default;
    };
    QCoro::Task<Look> look(AccessibleRef target, AccessibleRef window);

    AtspiBus& bus_;
    std::chrono::milliseconds confirmLimit_;
    Pause pause_;
};

} // namespace quib
