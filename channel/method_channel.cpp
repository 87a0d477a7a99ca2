#include "channel/method_channel.h"

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace quib::channel
{

namespace
{

// Where a reply meets the coroutine waiting for it. Shared with the messenger's callback so
// either may come first, and a reply that never comes leaves nothing dangling.
struct PendingReply {
    std::optional<QByteArray> bytes;
    std::coroutine_handle<> waiter;
};

// Holds a plain pointer and is awaited as a named object: the coroutine's own `pending` keeps
// the state alive, and no awaiter temporary with a destructor sits inside the co_await.
struct ReplyAwaiter {
    PendingReply* pending;

    bool await_ready() const noexcept { return pending->bytes.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    QByteArray await_resume() { return std::move(*pending->bytes); }
};

} // namespace

MethodReply::MethodReply(BinaryReply reply)
    : reply_(std::make_shared<BinaryReply>(std::move(reply)))
{
}

void MethodReply::success(const Value& result) const
{
    if (*reply_)
        std::exchange(*reply_, nullptr)(MethodCodec::encodeSuccess(result));
}

void MethodReply::error(const QString& code, const Value& message, const Value& details) const
{
    if (*reply_)
        std::exchange(*reply_, nullptr)(MethodCodec::encodeError({code, message, details}));
}

void MethodReply::notImplemented() const
{
    if (*reply_)
        std::exchange(*reply_, nullptr)(QByteArray());
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name)
    : messenger_(messenger), name_(std::move(name)), alive_(std::make_shared<bool>(true))
{
}

MethodChannel::~MethodChannel() = default;

QCoro::Task<MethodResult> MethodChannel::invokeMethod(const QString& method, const Value& arguments)
{
    // Everything that touches `this` or the reference parameters happens before the first
    // suspension; the channel may be gone by the time the reply arrives.
    auto pending = std::make_shared<PendingReply>();
    messenger_.send(name_, MethodCodec::encodeCall({method, arguments}),
                    [pending](const QByteArray& bytes) {
                        pending->bytes = bytes;
                        if (auto waiter = std::exchange(pending->waiter, nullptr))
                            waiter.resume();
                    });
    ReplyAwaiter awaiter{pending.get()};
    const QByteArray reply = co_await awaiter;
    if (auto result = MethodCodec::decodeReply(reply))
        co_return std::move(*result);
    co_return MethodError{QStringLiteral("MALFORMED_REPLY"), {}, {}};
}

void MethodChannel::send(const QString& method, const Value& arguments)
{
    messenger_.send(name_, MethodCodec::encodeCall({method, arguments}), {});
}

void MethodChannel::setMethodCallHandler(MethodHandler handler)
{
    if (!handler) {
        messenger_.setHandler(name_, {});
        return;
    }
    // The messenger may outlive this channel; calls arriving after it is destroyed are
    // answered not-implemented rather than reaching a handler whose owner is gone.
    std::weak_ptr<bool> alive = alive_;
    messenger_.setHandler(name_, [alive, handler = std::move(handler)](const QByteArray& message,
                                                                       BinaryReply binaryReply) {
        const MethodReply reply(std::move(binaryReply));
        const std::optional<MethodCall> call = MethodCodec::decodeCall(message);
        if (alive.expired() || !call) {
            reply.notImplemented();
            return;
        }
        // An exception must not unwind into the event loop; the caller gets an error envelope
        // instead (ignored if the handler had already answered).
        try {
            handler(*call, reply);
        } catch (const std::exception& e) {
            reply.error(QStringLiteral("error"), QString::fromUtf8(e.what()));
        } catch (...) {
            reply.error(QStringLiteral("error"));
        }
    });
}

} // namespace quib::channel
