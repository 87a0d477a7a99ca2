#include "channel/binary_messenger.h"

#include <QMetaObject>

namespace quib::channel
{

class LocalMessengerPair::End : public BinaryMessenger
{
  public:
    void connectTo(End* peer) { peer_ = peer; }

    void send(const QString& channel, const QByteArray& message, BinaryReply onReply) override
    {
        // Queued on the peer's context: if the peer is gone before delivery, Qt drops the event.
        QPointer<QObject> replyTo(&context_);
        End* peer = peer_;
        QMetaObject::invokeMethod(
            &peer->context_,
            [peer, channel, message, replyTo, onReply = std::move(onReply)] {
                peer->deliver(channel, message, replyTo, onReply);
            },
            Qt::QueuedConnection);
    }

    void setHandler(const QString& channel, BinaryHandler handler) override
    {
        if (handler)
            handlers_.insert_or_assign(channel, std::move(handler));
        else
            handlers_.erase(channel);
    }

  private:
    void deliver(const QString& channel, const QByteArray& message,
                 const QPointer<QObject>& replyTo, const BinaryReply& onReply)
    {
        auto answered = std::make_shared<bool>(false);
        BinaryReply reply = [answered, replyTo, onReply](const QByteArray& bytes) {
            if (*answered)
                return;
            *answered = true;
            if (!onReply || !replyTo)
                return;
            QMetaObject::invokeMethod(
                replyTo.data(), [onReply, bytes] { onReply(bytes); }, Qt::QueuedConnection);
        };
        const auto it = handlers_.find(channel);
        if (it == handlers_.end()) {
            reply(QByteArray());
            return;
        }
        // A copy, because the handler may replace or remove itself (or destroy the pair) while
        // it runs; nothing of this end is touched after the call.
        const BinaryHandler handler = it->second;
        handler(message, std::move(reply));
    }

    QObject context_;
    End* peer_ = nullptr;
    std::map<QString, BinaryHandler> handlers_;
};

LocalMessengerPair::LocalMessengerPair()
    : host_(std::make_unique<End>()), app_(std::make_unique<End>())
{
    host_->connectTo(app_.get());
    app_->connectTo(host_.get());
}

LocalMessengerPair::~LocalMessengerPair() = default;

BinaryMessenger& LocalMessengerPair::hostEnd()
{
    return *host_;
}

BinaryMessenger& LocalMessengerPair::appEnd()
{
    return *app_;
}

} // namespace quib::channel
