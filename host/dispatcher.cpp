/*
 * Matches calls to handlers by a linear search of a table, and wraps each call's arguments so that
 * handlers read them with fallbacks instead of type checks.
 */
#include "host/dispatcher.h"

namespace quib::host {

using channel::Value;

namespace {
const Value kEmptyMap{channel::ValueMap{}};
} // namespace

// Only a pointer is kept, so an Args must not outlive the Value it was built from; a handler that
// replies later has to copy out what it needs first.
Args::Args(const Value& arguments) : map_(arguments.toMap() ? &arguments : &kEmptyMap) {}

QString Args::string(const char* key, const QString& fallback) const
{
    return optionalString(key).value_or(fallback);
}

std::optional<QString> Args::optionalString(const char* key) const
{
    return (*map_)[QString::fromLatin1(key)].toString();
}

double Args::number(const char* key, double fallback) const
{
    return (*map_)[QString::fromLatin1(key)].toNumber().value_or(fallback);
}

bool Args::boolean(const char* key, bool fallback) const
{
    return (*map_)[QString::fromLatin1(key)].toBool().value_or(fallback);
}

QStringList Args::strings(const char* key) const
{
    QStringList out;
    // Items that are not strings are dropped: "a", 3, "b" gives "a", "b".
    if (const auto* list = (*map_)[QString::fromLatin1(key)].toList())
        for (const Value& item : *list)
            if (const auto s = item.toString())
                out << *s;
    return out;
}

void Dispatcher::on(const QString& method, Handler handler)
{
    // Duplicates are not rejected; handle() stops at the first match, so a second handler under
    // the same name never runs.
    table_.emplace_back(method, std::move(handler));
}

QStringList Dispatcher::methods() const
{
    QStringList names;
    for (const auto& entry : table_)
        names << entry.first;
    return names;
}

void Dispatcher::handle(const channel::MethodCall& call, const channel::MethodReply& reply) const
{
    for (const auto& [method, handler] : table_) {
        if (method == call.method) {
            handler(Args(call.arguments), reply);
            return;
        }
    }
    reply.notImplemented();
}

} // namespace quib::host
