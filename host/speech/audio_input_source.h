#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace quib::host {

// A sound input as the settings list it: the sound server's id for it and its name for people.
struct AudioInput {
    QByteArray id;
    QString name;
};

// The system's sound inputs, followed as they come and go ("audioInputs" and its events).
class AudioInputSource {
public:
    virtual ~AudioInputSource() = default;

    // In the system's order.
    virtual QList<AudioInput> inputs() const = 0;
    // Called with the new list whenever an input comes or goes.
    virtual void setOnChanged(std::function<void(const QList<AudioInput>&)> onChanged) = 0;
};

} // namespace quib::host
