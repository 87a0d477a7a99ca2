#pragma once

#include "channel/method_channel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace quib::host {

// Reads a call's arguments by key with a default when the key is absent or of another type.
class Args {
public:
    explicit Args(const channel::Value& arguments);
    QString string(const char* key, const QString& fallback = {}) const;
    std::optional<QString> optionalString(const char* key) const;
    double number(const char* key, double fallback) const;
    bool boolean(const char* key, bool fallback) const;
    QStringList strings(const char* key) const;

private:
    const channel::Value* map_;
};

// Routes each channel call to its handler by exact method name, in table order; any other name
// gets the not-implemented reply. The only place that reads channel arguments.
class Dispatcher {
public:
    using Handler = std::function<void(const Args& args, const channel::MethodReply& reply)>;

    void on(const QString& method, Handler handler);
    void handle(const channel::MethodCall& call, const channel::MethodReply& reply) const;
    // The method names, in the order they are matched.
    QStringList methods() const;

private:
    std::vector<std::pair<QString, Handler>> table_;
};

} // namespace quib::host
