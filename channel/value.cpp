/*
 * Reads a Value by kind and builds maps: a mismatched read gives nothing, and only toInt and
 * toNumber convert.
 */
#include "channel/value.h"

namespace quib::channel
{

std::optional<bool> Value::toBool() const
{
    if (const auto* b = as<bool>())
        return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::toInt() const
{
    if (const auto* i = as<std::int32_t>())
        return *i;
    if (const auto* i = as<std::int64_t>())
        return *i;
    return std::nullopt;
}

std::optional<double> Value::toNumber() const
{
    if (const auto* d = as<double>())
        return *d;
    // An int64 beyond 2^53 can lose its low digits in this conversion.
    if (const auto i = toInt())
        return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<QString> Value::toString() const
{
    if (const auto* s = as<QString>())
        return *s;
    return std::nullopt;
}

const Value& Value::operator[](const QString& key) const
{
    // One shared null lets a miss still return a reference, so a chained lookup through an absent
    // key ends in null.
    static const Value kNull;
    const ValueMap* members = toMap();
    if (!members)
        return kNull;
    const auto it = members->find(Value(key));
    return it == members->end() ? kNull : it->second;
}

ValueMap map(std::initializer_list<std::pair<const char*, Value>> members)
{
    ValueMap result;
    // A key given twice keeps its last value.
    for (const auto& [key, value] : members)
        result.insert_or_assign(Value(key), value);
    return result;
}

} // namespace quib::channel
