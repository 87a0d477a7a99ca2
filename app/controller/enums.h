#pragma once

#include <QString>

namespace quib {

// Where the app is: setup pages or normal use.
enum class Phase { boot, welcome, model, download, setup, ready };

// How the character is drawn.
enum class Mood { idle, talking, thinking, sleeping, listening, loading, shocked, walking };

// The shape of the host window.
enum class WinMode { setup, compact, bubble, input, consent, settings };

// Where the settings open: at their top, or at the system permissions.
enum class SettingsPlace { top, permissions };

// Text forms: "Phase.ready", "Mood.idle", "WinMode.compact".
QString toString(Phase phase);
QString toString(Mood mood);
QString toString(WinMode mode);

} // namespace quib
