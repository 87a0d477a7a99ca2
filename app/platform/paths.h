#pragma once

#include <QString>

#include <memory>

namespace quib {

// The app's own per-user folders. Each exists (is created) when asked for.
class Paths {
public:
    virtual ~Paths() = default;
    virtual QString appSupportDir() const = 0;
    virtual QString cacheDir() const = 0;
    virtual QString tempDir() const = 0;   // the cache folder, as on the original platform
};

std::unique_ptr<Paths> makeStandardPaths();

} // namespace quib
