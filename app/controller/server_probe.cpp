/*
 * Binds both server calls to one clock, held by reference, so the clock must outlive the probe and
 * its copies.
 */
#include "app/controller/server_probe.h"

namespace quib {

ServerProbe networkServerProbe(Clock& clock)
{
    return ServerProbe{
        [&clock](OwnServer server, QString key) { return listServerModels(clock, std::move(server), std::move(key)); },
        [&clock](OwnServer server, QString key) { return checkServer(clock, std::move(server), std::move(key)); }};
}

} // namespace quib
