/*
 * Maps a permission kind to a status by calling its probe in sources_, with nothing cached.
 * request() switches application trees on, asks the desktop, or answers at once. Whichever way it
 * goes, done is given a status() read at that moment, not the desktop's reply.
 */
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
    if (kind == QLatin1String("appAccessibility")) {
        // An unset appTreesOn counts as nullopt, because calling an empty std::function throws.
        const std::optional<bool> on = sources_.appTreesOn ? sources_.appTreesOn() : std::nullopt;
        return !on ? kUnavailable : *on ? kGranted : kNotDetermined;
    }
    return kDenied;
}

void Permissions::request(const QString& kind, std::function<void(QString)> done,
                          std::function<void(const QString&)> refused) const
{
    // A kind already granted or unavailable falls through with ask still null, so done gets its
    // status inside the call.
    if (kind == QLatin1String("appAccessibility") && sources_.switchAppTreesOn && status(kind) == kNotDetermined) {
        // The callback captures this, so the object must outlive the pending answer.
        sources_.switchAppTreesOn([this, kind, done = std::move(done)] { done(status(kind)); });
        return;
    }
    const PermissionSources::Ask* ask = nullptr;
    if (kind == QLatin1String("screen"))
        ask = &sources_.askScreen;
    else if (kind == QLatin1String("accessibility"))
        ask = &sources_.askInput;
    if (!ask || !*ask || status(kind) == kGranted) {
        done(status(kind));
        return;
    }
    (*ask)([this, kind, done = std::move(done), refused = std::move(refused)](bool allowed, const QString& reason) {
        // The flag only decides whether refused runs: allowed true while screenReadable() is still
        // false gives done "notDetermined".
        if (!allowed && refused && !reason.isEmpty())
            refused(reason);
        done(status(kind));
    });
}

void Permissions::openSettings(const QString& kind) const
{
    if (kind == QLatin1String("microphone"))
        soundSettings_.open();
}

} // namespace quib::host
