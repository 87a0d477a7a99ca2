#pragma once

#include "app/platform/clock.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <optional>

namespace quib {

// SHA-256 digests (64 lower-case hexadecimal digits) of engine release archives known ahead of
// time, by asset file name (which carries the build tag and the architecture).
const std::map<QString, QString>& pinnedArchiveDigests();

// Lower-case hexadecimal SHA-256 of a file, read in chunks. Throws QuibError when it cannot be
// read.
QString sha256OfFile(const QString& path);

// The digest that the release `tag` publishes for its asset `assetName`, asked of the release
// API at `releaseApi` (time limit 30 s on `clock`). Nothing when the API cannot be reached,
// answers something else than a release listing that asset, or gives no SHA-256 for it.
QCoro::Task<std::optional<QString>> publishedDigest(Clock& clock, QString releaseApi, QString tag,
                                                    QString assetName);

} // namespace quib
