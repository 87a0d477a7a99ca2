#pragma once

#include <QString>

#include <memory>

namespace quib {

// The app's own per-user folders, each created when asked for, and the user's autostart folder.
class Paths {
public:
    virtual ~Paths() = default;
    virtual QString appSupportDir() const = 0;
    virtual QString cacheDir() const = 0;
    virtual QString tempDir() const = 0;   // the cache folder, as on the original platform
    // The user's XDG autostart folder, shared with other programs (not created here).
    virtual QString autostartDir() const = 0;
    // Quib's own config folder, where the settings file is (not created here).
    virtual QString configDir() const;
};

// ~/.config/VelmoraQuib, as the environment names it now.
QString standardConfigDir();

std::unique_ptr<Paths> makeStandardPaths();

} // namespace quib
