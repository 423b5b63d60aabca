#pragma once
// What a client's body may be before any handler reads it: at most a size, JSON nested at most a
// few levels (checked before the parser runs), an object; and the rules for the strings inside it
// that the service keeps (aliases, categories, achievement identifiers).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace popsheet::server {

// The largest body accepted, and the deepest JSON nesting: a record is at most 256 KiB, escaped.
constexpr std::size_t kMaxBodyBytes = 640 * 1024;
constexpr int kMaxJsonDepth = 8;
constexpr std::size_t kMaxRecordBytes = 256 * 1024;

// The deepest nesting of arrays and objects in a JSON text (strings skipped), without parsing it,
// so a body nested a million deep never reaches the parser. Stops counting past LIMIT.
int jsonDepth(std::string_view text, int limit);

// A body as a JSON object, or why not (too large, too deep, not JSON, not an object).
struct ParsedBody {
  std::optional<nlohmann::json> json;
  std::string problem;
};
ParsedBody parseBody(std::string_view body);

// An alias the board can show: valid UTF-8, 1 to 18 UTF-16 units (the name field's rule), no
// control characters. Returns an empty string when it is acceptable, otherwise the reason.
std::string aliasProblem(std::string_view alias);

// Categories and achievement identifiers: reverse-domain identifiers, 1 to 128 of [A-Za-z0-9._-].
bool validIdentifier(std::string_view text);

}  // namespace popsheet::server
