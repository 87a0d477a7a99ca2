/*
 * Runs the connection on a worker thread, then marks the startup trace.
 */
#include "host/session_bus_warm_up.h"

#include "log/startup_trace.h"

#include <QDBusConnection>

namespace quib::host {

SessionBusWarmUp::SessionBusWarmUp()
    : thread_([] {
          QDBusConnection::sessionBus();
          StartupTrace::mark("session_bus");
      })
{
}

SessionBusWarmUp::~SessionBusWarmUp()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    thread_.join();
}

} // namespace quib::host
