#pragma once

#include "app/platform/paths.h"

#include <QTemporaryDir>

namespace quib::test {

// The app's folders inside one temporary directory, removed with the object.
class TempPaths final : public Paths {
public:
    TempPaths();
    QString root() const { return dir_.path(); }
    QString appSupportDir() const override;
    QString cacheDir() const override;
    QString tempDir() const override;
    QString autostartDir() const override;
    QString configDir() const override;

private:
    QTemporaryDir dir_;
};

} // namespace quib::test
