#pragma once

#include <thread>

namespace quib::host {

// Connects to the session bus on a thread of its own while the rest of the start goes on.
// The toolkit's accessibility bridge connects to it as the first window shows, and the main
// thread waits for that connection there, ahead of the first frame; made meanwhile, it is ready
// by then. Qt shares the one connection between threads, so nothing else changes. Made after the
// QApplication and gone before it.
class SessionBusWarmUp {
public:
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp&) = delete;
    SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

private:
    std::thread thread_;
};

} // namespace quib::host
