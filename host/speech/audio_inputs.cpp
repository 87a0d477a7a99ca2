#include "host/speech/audio_inputs.h"

#include <QMediaDevices>

namespace quib::host {

AudioInputs::AudioInputs(QObject* parent) : QObject(parent), devices_(new QMediaDevices(this))
{
    connect(devices_, &QMediaDevices::audioInputsChanged, this, [this] {
        if (onChanged_)
            onChanged_(list());
    });
}

AudioInputs::~AudioInputs() = default;

QList<QAudioDevice> AudioInputs::list()
{
    return QMediaDevices::audioInputs();
}

QAudioDevice AudioInputs::resolve(const QByteArray& id)
{
    if (!id.isEmpty())
        for (const QAudioDevice& device : list())
            if (device.id() == id)
                return device;
    return QMediaDevices::defaultAudioInput();
}

} // namespace quib::host
