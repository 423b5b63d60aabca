#pragma once
// The property-list-like value of preferences and notification user info: null, bool, integer,
// real, string, array or dictionary. A JSON value serves exactly.

#include <nlohmann/json.hpp>

namespace kit::foundation {

using Value = nlohmann::json;

}  // namespace kit::foundation
