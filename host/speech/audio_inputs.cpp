#include "host/speech/audio_inputs.h"

#include <QMediaDevices>

namespace quib::host {

namespace {
// Qt 6.4 keeps its list of PulseAudio devices up to date but does not always signal a change;
// the list is looked at this often as well.
constexpr int kLookEveryMs = 1500;

QList<QByteArray> idsOf(const QList<QAudioDevice>& devices)
{
    QList<QByteArray> ids;
    for (const QAudioDevice& device : devices)
        ids << device.id();
    return ids;
}
} // namespace

AudioInputs::AudioInputs(QObject* parent) : QObject(parent), devices_(new QMediaDevices(this))
{
    connect(devices_, &QMediaDevices::audioInputsChanged, this, &AudioInputs::look);
    connect(&poll_, &QTimer::timeout, this, &AudioInputs::look);
    poll_.start(kLookEveryMs);
    known_ = idsOf(list());
}

AudioInputs::~AudioInputs() = default;

void AudioInputs::look()
{
    const QList<QAudioDevice> devices = list();
    QList<QByteArray> ids = idsOf(devices);
    if (ids == known_)
        return;
    known_ = std::move(ids);
    if (onChanged_)
        onChanged_(devices);
}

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
