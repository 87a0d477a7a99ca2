#pragma once

#include <QString>

namespace quib {

// Where the app is: setup pages or normal use.
// ownServer: the setup's "Ya tengo un servidor", instead of a model download.
enum class Phase { boot, welcome, model, ownServer, download, setup, ready };

// How the character is drawn.
enum class Mood { idle, talking, thinking, sleeping, listening, loading, shocked, walking };

// The shape of the host window.
enum class WinMode { setup, compact, bubble, input, consent, settings };

// Where the settings open: at their top, or at the system permissions.
enum class SettingsPlace { top, permissions };

// Why Quib cannot hear, told in the bubble with a button that helps; none while it can.
enum class HearingProblem {
    none,
    noMicrophone,          // the system has no sound input
    microphoneFails,       // there is one, but capture keeps failing
    speechModelBroken,     // the recognizer refuses the model, even a fresh copy
    speechModelNotFetched, // the model's download failed
};

// Text forms: "Phase.ready", "Mood.idle", "WinMode.compact".
QString toString(Phase phase);
QString toString(Mood mood);
QString toString(WinMode mode);

} // namespace quib
