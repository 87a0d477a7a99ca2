#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace quib::channel {

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<Value, Value>;

// One value of the standard message codec: null, bool, int32, int64, float64, UTF-8 string,
// byte buffer, list or map. Maps are ordered by key so that encoding is deterministic.
class Value {
public:
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, QString,
                                 QByteArray, ValueList, ValueMap>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(std::int32_t i) : v_(i) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(QString s) : v_(std::move(s)) {}
    Value(QByteArray b) : v_(std::move(b)) {}
    Value(ValueList l) : v_(std::move(l)) {}
    Value(ValueMap m) : v_(std::move(m)) {}

    const Variant& variant() const { return v_; }

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    template <typename T> bool is() const { return std::holds_alternative<T>(v_); }
    template <typename T> const T* as() const { return std::get_if<T>(&v_); }

    // Typed reads for callers that have a default: nothing when the type differs.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInt() const;   // int32 or int64
    std::optional<double> toNumber() const;      // int32, int64 or float64
    std::optional<QString> toString() const;
    const ValueList* toList() const { return as<ValueList>(); }
    const ValueMap* toMap() const { return as<ValueMap>(); }

    // Member of a string-keyed map; null when this is not a map or the key is absent.
    const Value& operator[](const QString& key) const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }
    friend bool operator<(const Value& a, const Value& b) { return a.v_ < b.v_; }

private:
    Variant v_;
};

// Convenience for building string-keyed maps: map({{"kind", "partial"}, {"text", t}}).
ValueMap map(std::initializer_list<std::pair<const char*, Value>> members);

} // namespace quib::channel
