#include "host/session_bus_warm_up.h"

#include <QDBusConnection>

namespace quib::host {

SessionBusWarmUp::SessionBusWarmUp() : thread_([] { QDBusConnection::sessionBus(); }) {}

SessionBusWarmUp::~SessionBusWarmUp()
{
    thread_.join();
}

} // namespace quib::host
