#pragma once

#include "app/platform/clock.h"
#include "app/services/engine/own_server.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>
#include <vector>

namespace quib {

// The base of the server's API as typed by the user: "http(s)://host:port/v1", whether "/v1"
// and a trailing slash were typed or not. Empty when the address is not an http(s) one.
QString serverBaseUrl(const QString& address);

// Plain http:// to a host that is neither this machine nor on a private network: requests and
// the screen's text would cross the internet unencrypted.
bool crossesInternetUnencrypted(const QString& address);

// The models the server offers (GET /v1/models), for the user to pick one. An empty list when
// the server keeps no list (404), so the model is typed by hand. Fails with a QuibError whose
// message is a Spanish sentence the user can act on (no answer, certificate, key refused…).
QCoro::Task<QStringList> listServerModels(Clock& clock, OwnServer server, QString key);

struct ServerCheckLine {
    bool ok;
    QString text;
};

// What "Probar conexión" found, one Spanish sentence per line.
struct ServerCheck {
    std::vector<ServerCheckLine> lines;
    // SHA-256 of the certificate (hex, lower case) when it was not trusted, else empty: the user
    // may choose to trust it.
    QString untrustedFingerprint;
    QString host;
    // The server's context size, when it tells it (/props n_ctx).
    std::optional<int> contextTokens;
};

// Tries the server as a turn would: reachable, key accepted, model known, a short request whose
// reply follows the reply schema, and the speed measured. Never fails: each finding is a line.
QCoro::Task<ServerCheck> checkServer(Clock& clock, OwnServer server, QString key);

} // namespace quib
