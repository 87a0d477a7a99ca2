#pragma once

#include <nlohmann/json.hpp>

namespace quib {

// Whether `value` follows `schema`, for the subset of JSON Schema the replies use: "type",
// "properties", "required", "additionalProperties": false, "items" and "enum". Checked here
// when a server could not be made to follow the schema itself.
bool followsSchema(const nlohmann::ordered_json& value, const nlohmann::ordered_json& schema);

} // namespace quib
