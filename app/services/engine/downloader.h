#pragma once

#include "app/platform/clock.h"
#include "app/services/engine/cancel_token.h"
#include "app/services/engine/dl_progress.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quib {

// Downloads `url` into `destination` through the partial file destination + ".part", resuming
// it with a range request when it exists. Follows up to five redirects itself. Without
// `expectedSize` an existing destination counts as complete; with it, only one of that length.
// `onProgress` is called at most once per 400 ms of transfer (by `clock`), plus once at the end.
// The partial file survives every failure and is the basis of the next call.
// Throws DownloadCancelled as soon as `token` is cancelled, also while nothing arrives;
// QuibError "El servidor dejó de responder" (Failure::noAnswer) when the server sends nothing
// for kStallLimit on `clock` (before its headers or within the body);
// HttpException "Descarga fallida (HTTP n)" for a status other than 200/206/416 and
// "Descarga incompleta" for a body that ended short; QuibError with the system's text for
// network and file errors.
inline constexpr Millis kStallLimit{30000};

// Only https addresses are fetched, the first one and every redirect; plain http only between
// loopback addresses, where a mirror or a test points the base address at this machine. Other
// addresses fail with "La descarga se desvió a una dirección no segura: " + the address.
// With `expectedSha256` (64 lower-case hexadecimal digits) a downloaded file with any other
// digest is deleted, failing with "La descarga llegó dañada" (Failure::corrupt).
QCoro::Task<> downloadFile(Clock& clock, QString url, QString destination, std::shared_ptr<const CancelToken> token,
                           std::function<void(const DlProgress&)> onProgress,
                           std::optional<qint64> expectedSize = std::nullopt, QString expectedSha256 = {});

} // namespace quib
