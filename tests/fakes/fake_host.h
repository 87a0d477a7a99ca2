#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

#include <QStringList>

#include <map>
#include <vector>

namespace quib::test {

// The host end of a real in-process messenger, scripted per method: answer a value, answer an
// error, answer nothing at all, or (no script) answer not-implemented. Records every call.
class FakeHost {
public:
    enum class Mode { value, error, silent };
    struct Script {
        Mode mode = Mode::value;
        channel::Value value;
    };

    FakeHost() : channel_(pair_.hostEnd(), QStringLiteral("velmora_quib/native"))
    {
        channel_.setMethodCallHandler([this](const channel::MethodCall& call, const channel::MethodReply& reply) {
            calls.push_back(call);
            const auto it = scripts.find(call.method);
            if (it == scripts.end())
                return reply.notImplemented();
            switch (it->second.mode) {
            case Mode::value: return reply.success(it->second.value);
            case Mode::error: return reply.error(QStringLiteral("NO_PERMISSION"), QStringLiteral("nope"));
            case Mode::silent: return;
            }
        });
    }

    channel::BinaryMessenger& appEnd() { return pair_.appEnd(); }
    void answer(const QString& method, channel::Value value) { scripts[method] = {Mode::value, std::move(value)}; }
    void fail(const QString& method) { scripts[method] = {Mode::error, {}}; }
    void ignore(const QString& method) { scripts[method] = {Mode::silent, {}}; }
    // An event from the host to the app.
    void send(const QString& method, const channel::Value& arguments = {}) { channel_.send(method, arguments); }

    QStringList methods() const
    {
        QStringList names;
        for (const auto& c : calls)
            names << c.method;
        return names;
    }
    const channel::MethodCall* last(const QString& method) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method)
                return &*it;
        return nullptr;
    }

    std::vector<channel::MethodCall> calls;
    std::map<QString, Script> scripts;

private:
    channel::LocalMessengerPair pair_;
    channel::MethodChannel channel_;
};

} // namespace quib::test
