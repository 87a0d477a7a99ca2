#include "host/permissions.h"

namespace quib::host {

Permissions::Permissions(PermissionSources sources, SoundSettings soundSettings)
    : sources_(std::move(sources)), soundSettings_(std::move(soundSettings))
{
}

QString Permissions::status(const QString& kind) const
{
    if (kind == QLatin1String("microphone"))
        return sources_.audioInputExists() ? kGranted : kDenied;
    if (kind == QLatin1String("speech"))
        return sources_.speechRecognizerReady() ? kGranted : kDenied;
    if (kind == QLatin1String("screen"))
        return sources_.screenReadable() ? kGranted : kNotDetermined;
    if (kind == QLatin1String("accessibility"))
        return sources_.inputTrusted() ? kGranted : kNotDetermined;
    return kDenied;
}

QString Permissions::request(const QString& kind) const
{
    return status(kind);
}

void Permissions::openSettings(const QString& kind) const
{
    if (kind == QLatin1String("microphone"))
        soundSettings_.open();
}

} // namespace quib::host
