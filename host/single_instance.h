#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>

namespace quib::host {

// One running Velmora Quib per user. A later launch hands its request (one word: "reopen",
// "wake", "toggle", "settings" or "quit") to the running one over a local socket and exits. The
// socket is private to the user: $XDG_RUNTIME_DIR/velmora-quib, or "socket" in a folder of the
// user's own (0700) in the temporary folder when XDG_RUNTIME_DIR is unset.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a launch waits for another one that is starting at the same moment to answer.
    static constexpr int kClaimWaitMs = 15000;

    static QString defaultSocketPath();

    enum class Claim {
        first,      // this process is the one instance: it listens next
        handedOver, // the request went to the running instance
        refused,    // no safe place for the socket, or the instance starting does not answer
    };
    // Decides, before anything else starts, whether this launch is the user's one Quib: a lock
    // file beside the socket, held until the process ends, makes two launches at the same moment
    // agree; the loser waits for the winner's socket and hands it `request`. A socket left by a
    // crashed instance is removed; one that answers never is. The private folder of the fallback
    // place is made, or checked for owner and mode (see privateFolderProblem). `problem` gets
    // the Spanish reason of a refusal. Blocking calls only, like tell.
    static Claim claim(const QString& socketPath, const QString& request, QString* problem = nullptr);

    // Makes `folder` a folder of this user's that nobody else can enter: created 0700 when
    // missing; emptied and made again when it is this user's but open to others. "" when that
    // holds, else the Spanish reason (a link, not a folder, another user's).
    static QString privateFolderProblem(const QString& folder);

    explicit SingleInstance(QString socketPath = defaultSocketPath());

    // Gives `request` to the running instance listening at `socketPath`; false when none answers
    // within half a second. Needs no application object and no display, so a request reaches
    // the running Quib from anywhere, a terminal without a display included.
    static bool tell(const QString& socketPath, const QString& request);
    bool tell(const QString& request) const { return tell(socketPath_, request); }
    // Starts taking requests from later launches; `onRequest` runs on the main thread for each
    // one, with the words the launches sent (nothing else is trusted: unknown words are the
    // caller's to ignore). False when another instance answers at the socket.
    bool listen(std::function<void(const QString& request)> onRequest);

    const QString& socketPath() const { return socketPath_; }

private:
    QString socketPath_;
    QLocalServer server_;
};

} // namespace quib::host
