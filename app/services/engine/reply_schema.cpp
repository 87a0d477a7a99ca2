/*
 * Checks a JSON value against a schema by walking both together. followsSchema tests type, then
 * enum, then members or items, calling itself for nested values, and stops at the first mismatch.
 * Keywords it does not read have no effect.
 */
#include "app/services/engine/reply_schema.h"

#include <string>

namespace quib {

namespace {

bool hasType(const nlohmann::ordered_json& value, const std::string& type)
{
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "string")
        return value.is_string();
    if (type == "boolean")
        return value.is_boolean();
    // 3.0 is stored as a float and fails here, while "number" below accepts both 3 and 3.0.
    if (type == "integer")
        return value.is_number_integer();
    if (type == "number")
        return value.is_number();
    if (type == "null")
        return value.is_null();
    // An unknown type name matches no value.
    return false;
}

} // namespace

bool followsSchema(const nlohmann::ordered_json& value, const nlohmann::ordered_json& schema)
{
    // A schema that is not an object sets no limits here.
    if (!schema.is_object())
        return true;
    // A "type" that is absent or not a single string, such as a list of types, is skipped.
    if (const auto type = schema.find("type"); type != schema.end() && type->is_string() && !hasType(value, *type))
        return false;
    if (const auto choices = schema.find("enum"); choices != schema.end() && choices->is_array()) {
        // An empty list therefore rejects every value.
        bool listed = false;
        for (const auto& choice : *choices)
            listed = listed || choice == value;
        if (!listed)
            return false;
    }
    if (value.is_object()) {
        const auto properties = schema.find("properties");
        // When the keyword is absent, extra members are allowed, and their values go unchecked.
        const bool closed = schema.value("additionalProperties", true) == false;
        if (const auto required = schema.find("required"); required != schema.end() && required->is_array())
            for (const auto& name : *required)
                if (!name.is_string() || !value.contains(name.get<std::string>()))
                    return false;
        for (const auto& [name, member] : value.items()) {
            const bool known = properties != schema.end() && properties->is_object() && properties->contains(name);
            if (!known && closed)
                return false;
            if (known && !followsSchema(member, (*properties)[name]))
                return false;
        }
    }
    // With items {"type": "integer"}, [1, "a"] fails at its second element; an empty array passes.
    if (value.is_array())
        if (const auto items = schema.find("items"); items != schema.end())
            for (const auto& item : value)
                if (!followsSchema(item, *items))
                    return false;
    return true;
}

} // namespace quib
