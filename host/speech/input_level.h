#pragma once

#include <QByteArray>

#include <functional>

namespace quib::host {

// The settings' level meter ("startInputLevel", "stopInputLevel", "inputLevel" events): how loud
// an input is right now, 0 (silence) … 1 (full scale), told on the main thread.
class InputLevel {
public:
    using LevelCallback = std::function<void(double level)>;

    virtual ~InputLevel() = default;

    virtual void setOnLevel(LevelCallback onLevel) = 0;
    // Listens to the input of that id (empty, or gone: the system's default) instead of the one
    // before; false when it cannot be opened.
    virtual bool start(const QByteArray& device) = 0;
    virtual void stop() = 0;
};

} // namespace quib::host
