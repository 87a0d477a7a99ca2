#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace quib::channel {

// Reply to one message; call it exactly once. An empty reply means "nobody handled it".
using BinaryReply = std::function<void(const QByteArray&)>;
using BinaryHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// One end of a named-channel byte pipe.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Delivers `message` to the other end's handler for `channel`; `onReply` runs later with its
    // reply, or with an empty reply when that end has no handler. Never runs anything inline.
    virtual void send(const QString& channel, const QByteArray& message, BinaryReply onReply) = 0;
    // Handler for messages arriving on `channel`; an empty function removes it.
    virtual void setHandler(const QString& channel, BinaryHandler handler) = 0;
};

// Two connected in-process ends. Every message and every reply hops through the event loop of
// the thread that owns the pair (queued), so neither side ever runs inside the other's call.
// Replies to an end that has been destroyed are dropped.
class LocalMessengerPair {
public:
    LocalMessengerPair();
    ~LocalMessengerPair();
    BinaryMessenger& hostEnd();
    BinaryMessenger& appEnd();

private:
    class End;
    std::unique_ptr<End> host_;
    std::unique_ptr<End> app_;
};

} // namespace quib::channel
