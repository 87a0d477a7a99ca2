#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_codec.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace quib::channel {

// Answers one incoming call; exactly one of the three, at once or later, at most once.
class MethodReply {
public:
    explicit MethodReply(BinaryReply reply);
    void success(const Value& result = {}) const;
    void error(const QString& code, const Value& message = {}, const Value& details = {}) const;
    void notImplemented() const;

private:
    std::shared_ptr<BinaryReply> reply_;  // shared so copies still answer only once
};

using MethodHandler = std::function<void(const MethodCall& call, const MethodReply& reply)>;

// A named method channel over a messenger, with the standard method codec.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, QString name);
    ~MethodChannel();

    // Sends a call and resumes with its reply. A reply that cannot be decoded is an error
    // envelope with code "MALFORMED_REPLY". A call that is never answered never resumes.
    QCoro::Task<MethodResult> invokeMethod(const QString& method, const Value& arguments = {});
    // Fire and forget (events): the reply is ignored.
    void send(const QString& method, const Value& arguments = {});

    // Installs the handler for incoming calls; undecodable calls are answered not-implemented,
    // and so are calls that arrive after this channel is destroyed. An exception escaping the
    // handler is answered as error code "error" with the exception's text as message.
    void setMethodCallHandler(MethodHandler handler);

    const QString& name() const { return name_; }

private:
    BinaryMessenger& messenger_;
    QString name_;
    std::shared_ptr<bool> alive_;
};

} // namespace quib::channel
