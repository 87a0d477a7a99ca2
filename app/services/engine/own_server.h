#pragma once

#include <QString>

namespace quib {

// A model server of the user's own, elsewhere, that speaks the OpenAI-compatible chat API.
// Its key is not here: it lives in the secret store.
struct OwnServer {
    // As the user typed it: http(s)://host:port, with or without "/v1".
    QString address;
    QString model;
    // The context budget where the server does not tell its own.
    int contextTokens = 4096;
    // SHA-256 of a certificate the user chose to trust for this address (hex, lower case).
    QString trustedFingerprint;
};

} // namespace quib
