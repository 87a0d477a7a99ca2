// Runtime lifecycle: the hooks that start-up and the host's events lead to.
#include "app/controller/quib_controller.h"

namespace quib {

// The runtime (hot keys, engine, voice, timers, greetings) is started here once it exists;
// until then a finished setup simply shows the overlay.
QCoro::Task<> QuibController::_startRuntime(bool /*greet*/)
{
    co_return;
}

void QuibController::powerOn() {}
void QuibController::_onHotkey(int /*id*/) {}
void QuibController::_onMenu(const QString& /*id*/) {}
void QuibController::_onSpeech(const SpeechEvent& /*event*/) {}

} // namespace quib
