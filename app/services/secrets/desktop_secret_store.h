#pragma once

#include "app/platform/clock.h"
#include "app/services/secrets/secret_store.h"

#include <QString>

#include <memory>

namespace quib {

// How long the desktop's secret service may take to answer before the key goes to the file.
inline constexpr Millis kSecretServiceLimit{3000};
// How long one read or write may take once the service answered (it may ask to unlock).
inline constexpr Millis kSecretCallLimit{120000};

enum class SecretService { ask, never };

// The secret store Quib uses: the desktop's secret service, or where none answers within
// kSecretServiceLimit, the file "server-key" (mode 0600) in `folder`. Nothing is loaded or
// connected before the first call; the service's calls run on a thread of their own.
// `never` keeps the key in the file whatever runs on the bus (for tests on a developer's own
// desktop, whose keyring they must not touch).
std::unique_ptr<SecretStore> makeDesktopSecretStore(Clock& clock, QString folder,
                                                    SecretService service = SecretService::ask);

} // namespace quib
