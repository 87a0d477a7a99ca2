/*
 * Suspends a coroutine until a network reply reaches a chosen stage, by listening to the reply's
 * signals and checking its state anew at each one. The timer never resumes the waiter itself: it
 * has the reply aborted, and the resulting finished signal wakes the waiter by the ordinary path.
 * The timeout flag and the reply's error together then decide what the wait returns.
 */
#include "app/services/engine/reply_wait.h"

namespace quib {

ReplyWait::ReplyWait(QNetworkReply* reply, Until until, Clock* clock, std::optional<Millis> limit)
    : reply_(reply), until_(until), clock_(clock), limit_(limit)
{
}

ReplyWait::~ReplyWait()
{
    disconnectAll();
}

bool ReplyWait::reached() const
{
    // A finished reply satisfies each stage, since nothing more will come: a failed connection
    // ends a wait for headers too.
    if (!reply_ || reply_->isFinished())
        return true;
    switch (until_) {
    case Until::Headers:
        return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    case Until::Data:
        return reply_->bytesAvailable() > 0;
    case Until::Finished:
        return false;
    }
    return false;
}

bool ReplyWait::await_ready() const
{
    return reached();
}

void ReplyWait::await_suspend(std::coroutine_handle<> waiter)
{
    auto wake = [this, waiter] {
        if (!reached())
            return;
        // Disconnecting comes first: the resumed coroutine may destroy this object, so no member
        // can be touched after resume, and a later signal must not resume the same handle again.
        disconnectAll();
        waiter.resume();
    };
    QNetworkReply* reply = reply_.data();
    connections_.push_back(QObject::connect(reply, &QNetworkReply::finished, reply, wake));
    if (until_ == Until::Headers)
        connections_.push_back(
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, wake));
    if (until_ != Until::Finished)
        connections_.push_back(QObject::connect(reply, &QIODevice::readyRead, reply, wake));
    if (clock_ && limit_) {
        // Aborting from the timer's own callback would resume the waiter (and destroy the
        // timer) inside that callback, so the abort is posted.
        timer_ = clock_->singleShot(*limit_, [this, reply] {
            timedOut_ = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    }
}

bool ReplyWait::await_resume()
{
    disconnectAll();
    timer_.reset();
    // A reply that finished by itself just before its abort ran has not timed out.
    return !(timedOut_ && reply_ && reply_->error() == QNetworkReply::OperationCanceledError);
}

void ReplyWait::disconnectAll()
{
    for (const auto& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
}

QuibError networkFailure(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ContentReSendError:
        return QuibError(reply.errorString(), Failure::noAnswer);
    default:
        return QuibError(reply.errorString(), Failure::noConnection);
    }
}

} // namespace quib
