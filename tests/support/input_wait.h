/*
 * Turns callback-style input calls into blocking ones: clickAt, pressKey and typeText each wrap
 * their operation in a lambda, and awaitInput passes it the callback that stores the outcome it
 * waits for.
 */
#pragma once

#include "host/x11/input_synth.h"

#include <QTest>

#include <optional>

namespace quib::test {

// Runs one input operation and waits for its outcome; NotDelivered, "no answer", when none came.
inline InputOutcome awaitInput(const std::function<void(InputDone)>& start, int limitMs = 10000)
{
    std::optional<InputOutcome> outcome;
    start([&](const InputOutcome& o) { outcome = o; });
    // qWaitFor keeps processing events, so answers that depend on the event loop can arrive; one
    // already given inside start() ends the wait at once.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, limitMs))
        return InputOutcome::failed(InputFailure::NotDelivered, QStringLiteral("no answer"));
    return *outcome;
}

inline InputOutcome clickAt(InputSynth& input, double x, double y, ClickKind kind = ClickKind::Single)
{
    return awaitInput([&](InputDone done) { input.click(x, y, kind, std::move(done)); });
}

inline InputOutcome pressKey(InputSynth& input, const QString& key, const QStringList& mods)
{
    return awaitInput([&](InputDone done) { input.pressKey(key, mods, std::move(done)); });
}

inline InputOutcome typeText(InputSynth& input, const QString& text)
{
    // Typing answers only after its last chunk, so it gets 60 s, not the default 10.
    return awaitInput([&](InputDone done) { input.typeText(text, std::move(done)); }, 60000);
}

} // namespace quib::test

inline void PrintTo(const quib::InputOutcome& outcome, std::ostream* out)
{
    *out << (outcome.failure
                 ? quib::inputFailureCode(*outcome.failure).toStdString() + " " + outcome.detail.toStdString()
                 : std::string("delivered"));
}
