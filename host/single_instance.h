#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>

namespace quib::host {

// One running Velmora Quib per user. A later launch hands its request (one word: "reopen",
// "wake", "toggle", "settings" or "quit") to the running one over a local socket and exits. The
// socket is private to the user: $XDG_RUNTIME_DIR/velmora-quib, or a per-user name in the
// temporary folder when XDG_RUNTIME_DIR is unset.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath());

    // Gives `request` to the running instance listening at `socketPath`; false when none answers
    // within half a second. Needs no application object and no display, so a request reaches
    // the running Quib from anywhere, a terminal without a display included.
    static bool tell(const QString& socketPath, const QString& request);
    bool tell(const QString& request) const { return tell(socketPath_, request); }
    // Starts taking requests from later launches; `onRequest` runs on the main thread for each
    // one, with the words the launches sent (nothing else is trusted: unknown words are the
    // caller's to ignore).
    bool listen(std::function<void(const QString& request)> onRequest);

    const QString& socketPath() const { return socketPath_; }

private:
    QString socketPath_;
    QLocalServer server_;
};

} // namespace quib::host
