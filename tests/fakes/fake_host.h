#pragma once

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace quib::test {

// The host end of a real in-process messenger, scripted per method: answer a value, answer an
// error, answer nothing at all, hold the answer until the test releases it (in any order), or
// (no script) answer not-implemented. Records every call.
class FakeHost {
public:
    enum class Mode { value, error, silent, held, computed, replied };
    struct Script {
        Mode mode = Mode::value;
        channel::Value value;
        std::function<channel::Value(const channel::Value& arguments)> compute = {};
        QString errorCode = QStringLiteral("NO_PERMISSION");
        std::function<void(const channel::Value& arguments, const channel::MethodReply& reply)> reply = {};
    };

    FakeHost() : channel_(pair_.hostEnd(), QStringLiteral("velmora_quib/native"))
    {
        channel_.setMethodCallHandler([this](const channel::MethodCall& call, const channel::MethodReply& reply) {
            calls.push_back(call);
            const auto it = scripts.find(call.method);
            if (it == scripts.end())
                return reply.notImplemented();
            switch (it->second.mode) {
            case Mode::value:
                return reply.success(it->second.value);
            case Mode::error:
                return reply.error(it->second.errorCode, QStringLiteral("nope"));
            case Mode::silent:
                return;
            case Mode::held:
                held.push_back({call, reply, it->second.value});
                return;
            case Mode::computed:
                return reply.success(it->second.compute(call.arguments));
            case Mode::replied:
                return it->second.reply(call.arguments, reply);
            }
        });
    }

    channel::BinaryMessenger& appEnd() { return pair_.appEnd(); }
    void answer(const QString& method, channel::Value value) { scripts[method] = {Mode::value, std::move(value)}; }
    // Calls of `method` are answered with what `compute` makes of their arguments.
    void answerWith(const QString& method, std::function<channel::Value(const channel::Value&)> compute)
    {
        scripts[method] = {Mode::computed, {}, std::move(compute)};
    }
    // "permissionStatus" answered per kind; kinds not named are "granted".
    void answerPermissions(std::map<QString, QString> statuses)
    {
        answerWith(QStringLiteral("permissionStatus"), [statuses = std::move(statuses)](const channel::Value& args) {
            const auto it = statuses.find(args[QStringLiteral("kind")].toString().value_or(QString()));
            return channel::Value(it == statuses.end() ? QStringLiteral("granted") : it->second);
        });
    }
    // Calls of `method` are answered by `respond` (a success or an error, as it likes).
    void answerBy(const QString& method,
                  std::function<void(const channel::Value& arguments, const channel::MethodReply& reply)> respond)
    {
        Script script{Mode::replied};
        script.reply = std::move(respond);
        scripts[method] = std::move(script);
    }
    void fail(const QString& method, const QString& code = QStringLiteral("NO_PERMISSION"))
    {
        scripts[method] = {Mode::error, {}, {}, code};
    }
    void ignore(const QString& method) { scripts[method] = {Mode::silent, {}}; }
    // Calls of `method` are answered with `value` only when released.
    void hold(const QString& method, channel::Value value = {}) { scripts[method] = {Mode::held, std::move(value)}; }
    // Answers the held call at `index` (in the order the calls came) and forgets it.
    void release(std::size_t index)
    {
        const Held h = held.at(index);
        held.erase(held.begin() + std::ptrdiff_t(index));
        h.reply.success(h.value);
    }
    // Answers every held call of `method` with `value`.
    void release(const QString& method, const channel::Value& value)
    {
        std::vector<Held> now;
        std::erase_if(held, [&](const Held& h) {
            if (h.call.method != method)
                return false;
            now.push_back(h);
            return true;
        });
        for (const Held& h : now)
            h.reply.success(value);
    }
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

    struct Held {
        channel::MethodCall call;
        channel::MethodReply reply;
        channel::Value value;
    };

    std::vector<channel::MethodCall> calls;
    std::map<QString, Script> scripts;
    std::vector<Held> held; // answers not released yet, in the order the calls came

private:
    channel::LocalMessengerPair pair_;
    channel::MethodChannel channel_;
};

} // namespace quib::test
