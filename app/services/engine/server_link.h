#pragma once

#include "app/services/engine/own_server.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <optional>

namespace quib {

// Where the chat requests go: the local engine's server on loopback, or the user's own server.
struct ServerLink {
    // Scheme, host, port and any path before "/v1", without a trailing slash.
    QString root;
    // Sent as a bearer token when not empty (never logged).
    QByteArray key;
    // Sent as the request's "model" when not empty.
    QString model;
    // SHA-256 (hex) of the one certificate trusted beyond the system's (own servers only).
    QString trustedFingerprint;
    bool own = false;

    static ServerLink local(int port, QByteArray key);
    // None when the address is not an http(s) one.
    static std::optional<ServerLink> ownServer(const OwnServer& server, const QString& key);

    // A request to `path` ("/v1/chat/completions", "/props"…) carrying the key.
    QNetworkRequest request(const QString& path) const;
    // "host:port" as the user knows the server.
    QString hostText() const;
};

} // namespace quib
