#pragma once

#include <QString>

#include <optional>

namespace quib {

// The desktop's secret service (GNOME Keyring, KWallet) through libsecret, which is loaded the
// first time a secret is needed, never at start. Every call blocks: run them off the UI thread.
// Calls are serialised, so they may come from any thread.
namespace secret_service {

// True when a secret service answers on the session bus and opens an encrypted session.
bool answers();

// The stored key; none when there is none; an error sets `failed` (and its detail for the log).
std::optional<QString> lookupKey(bool& failed, QString& detail);
bool storeKey(const QString& key, QString& detail);
bool clearKey(QString& detail);

} // namespace secret_service

} // namespace quib
