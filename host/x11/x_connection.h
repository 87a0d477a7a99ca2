#pragma once

#include <memory>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace quib {

// One private connection to the X server named by $DISPLAY. Each service keeps its own, so a
// slow or failing request of one never stalls the others or Qt's connection.
class XConnection {
public:
    // Opens the connection; isOpen() is false when there is no X server to talk to.
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    Display* display() const { return display_.get(); }
    unsigned long root() const;
    int fd() const;

private:
    struct Closer {
        void operator()(Display* display) const;
    };
    std::unique_ptr<Display, Closer> display_;
};

// Collects the X protocol errors of the requests made while it lives, instead of letting
// Xlib's default handler end the process. Use on the main thread only: Xlib's handler is global.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server to process every request so far; true when none of them failed.
    bool sync();
    // The error code of the first failure since the last sync (0 when none).
    int firstError() const { return firstError_; }

private:
    static int onError(Display* display, void* event);
    Display* display_;
    int (*previous_)(Display*, void*);
    XErrorTrap* outer_;
    int firstError_ = 0;
};

} // namespace quib
