#pragma once
// The property-list-like value of preferences and notification user info: null, bool, integer,
// real, string, array or dictionary. A JSON value serves exactly.

#include <cstdint>

#include <nlohmann/json.hpp>

namespace kit::foundation {

using Value = nlohmann::json;

// A stored value's integer value, read the way the platform reads a stored count or score:
// - a number truncates toward zero (120.7 is 120, -3.9 is -3); one beyond the 64-bit range
//   saturates at the nearest end, and a number that is no number at all is 0;
// - a text gives its leading integer, after leading white space and an optional sign ("201" is
//   201, "12abc" is 12, " -7" is -7), saturating; a text without leading digits is 0;
// - anything else (null, a boolean, an array, a dictionary) is 0.
// Every reader of a stored integer goes through this, so a hand-edited or older file reads the
// same everywhere.
std::int64_t integerValue(const Value& value);

}  // namespace kit::foundation
