#pragma once

#include "host/sound_settings.h"

#include <QString>

#include <functional>
#include <optional>

namespace quib::host {

// Where the state of each permission comes from on this desktop. Each is asked afresh on
// every call; none prompts the user.
struct PermissionSources {
    std::function<bool()> audioInputExists;       // "microphone"
    std::function<bool()> speechRecognizerReady;  // "speech": recognizer and es-ES model load
    std::function<bool()> screenReadable;         // "screen"
    std::function<bool()> inputTrusted;           // "accessibility"
    // Where the desktop asks the user itself (Wayland's portals): asks it for "screen" and
    // "accessibility"; `done` gets whether it was allowed and, if not, a Spanish reason.
    using Ask = std::function<void(std::function<void(bool, QString)> done)>;
    Ask askScreen;
    Ask askInput;
    // "appAccessibility": whether applications publish their accessibility tree (nullopt where
    // the desktop has no accessibility bus), and switching that on.
    std::function<std::optional<bool>()> appTreesOn = {};
    std::function<void(std::function<void()> done)> switchAppTreesOn = {};
};

// The four permissions the assistant needs ("microphone", "speech", "screen",
// "accessibility") and their statuses ("granted", "denied", "notDetermined"), and
// "appAccessibility" (applications publish what they show; "unavailable" where the desktop has
// no such thing). Main thread.
// Unknown kinds never fail: their status is "denied" and they have no settings.
class Permissions {
public:
    static inline const QString kGranted = QStringLiteral("granted");
    static inline const QString kDenied = QStringLiteral("denied");
    static inline const QString kNotDetermined = QStringLiteral("notDetermined");
    static inline const QString kUnavailable = QStringLiteral("unavailable");

    explicit Permissions(PermissionSources sources, SoundSettings soundSettings = SoundSettings());

    // The current status, without asking the user. "microphone" and "speech" are "granted" or
    // "denied"; "screen" and "accessibility" have no refused state: "granted" or "notDetermined".
    QString status(const QString& kind) const;
    // Asks the desktop where it has a dialog for the kind (then `done` waits for the user's
    // answer, and a refusal's Spanish reason goes to `refused` first); elsewhere `done` gets the
    // current status inside the call.
    void request(const QString& kind, std::function<void(QString status)> done,
                 std::function<void(const QString& reason)> refused = {}) const;
    // Opens where the user can change the permission: the sound settings for "microphone";
    // the other kinds have no such place and nothing opens.
    void openSettings(const QString& kind) const;

private:
    PermissionSources sources_;
    SoundSettings soundSettings_;
};

} // namespace quib::host
