#pragma once

#include <QAudioDevice>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class QMediaDevices;

namespace quib::host {

// The system's sound inputs as the sound server (PulseAudio, PipeWire) lists them, followed as
// devices come and go. Devices are named by their id (the server's name for them), which stays
// the same across runs. Main thread.
class AudioInputs : public QObject {
    Q_OBJECT
public:
    explicit AudioInputs(QObject* parent = nullptr);
    ~AudioInputs() override;

    static QList<QAudioDevice> list();
    // The input of that id while it is listed; the system's default for an empty id or a device
    // that is gone (a null device when there is no input at all).
    static QAudioDevice resolve(const QByteArray& id);

    // Called with the new list whenever an input comes or goes.
    void setOnChanged(std::function<void(const QList<QAudioDevice>&)> onChanged) { onChanged_ = std::move(onChanged); }

private:
    void look();

    QMediaDevices* devices_; // child of this object
    QTimer poll_;
    QList<QByteArray> known_;
    std::function<void(const QList<QAudioDevice>&)> onChanged_;
};

} // namespace quib::host
