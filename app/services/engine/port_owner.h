#pragma once

#include <QtGlobal>

namespace quib {

// True when something listens on TCP `port` (loopback or any address, IPv4 or IPv6) and every
// such listening socket is one of process `pid`'s own descriptors. Another program that bound the
// port first, however it answers, is never taken for the process. Reads /proc; `pid` must be a
// process of this user.
bool listensOnlyBy(qint64 pid, int port);

} // namespace quib
