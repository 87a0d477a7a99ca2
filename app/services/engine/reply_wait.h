#pragma once

#include "app/platform/clock.h"
#include "app/services/errors.h"

#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>

namespace quib {

// Replies are deleted through the event loop: a coroutine may be resumed from inside one of
// the reply's own signals.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, LaterDeleter>;

// co_await-able: resumes when the reply has reached `until`. With a clock and a limit, a reply
// that has not finished in time is aborted, and the wait reports that it timed out.
class ReplyWait {
public:
    enum class Until {
        Headers,   // status and headers known (or finished)
        Data,      // bytes to read (or finished)
        Finished,
    };

    ReplyWait(QNetworkReply* reply, Until until, Clock* clock = nullptr,
              std::optional<Millis> limit = std::nullopt);
    ReplyWait(ReplyWait&&) = default;  // only before it is awaited
    ReplyWait& operator=(ReplyWait&&) = delete;
    ~ReplyWait();

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> waiter);
    // False when the limit ran out first.
    bool await_resume();

private:
    bool reached() const;
    void disconnectAll();

    QPointer<QNetworkReply> reply_;
    Until until_;
    Clock* clock_;
    std::optional<Millis> limit_;
    std::unique_ptr<TimerHandle> timer_;
    std::vector<QMetaObject::Connection> connections_;
    bool timedOut_ = false;
};

// The failure of a reply that ended without an answer: no connection (the name or the address
// cannot be reached) or no answer in time; the network's own words are its detail.
QuibError networkFailure(const QNetworkReply& reply);

} // namespace quib
