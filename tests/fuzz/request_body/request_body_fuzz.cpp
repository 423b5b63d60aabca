// Fuzz target for what the leaderboard service reads from a client before any handler: a body it
// accepts is a JSON object nested at most kMaxJsonDepth deep and no larger than kMaxBodyBytes, the
// same every time; the strings the handlers keep (an alias, an identifier) pass only when they keep
// their rules (valid UTF-8, 18 UTF-16 units, no control characters; [A-Za-z0-9._-]).

#include <cstdlib>
#include <string>

#include "kit/foundation/utf16.h"
#include "kit/foundation/utf8.h"
#include "server/RequestBody.h"
#include "tests/fuzz/request_body/RequestBodyFuzz.h"

namespace popsheet::fuzz {

namespace {

std::string stringRule(const nlohmann::json& value) {
  if (!value.is_string()) return "";
  const std::string text = value.get<std::string>();
  if (server::aliasProblem(text).empty()) {
    if (!kit::utf8::isValid(text) || text.empty() || kit::utf16::length(text) > 18) return "an alias let through: " + text;
    for (unsigned char c : text) {
      if (c < 0x20 || c == 0x7f) return "an alias with a control character let through";
    }
  }
  if (server::validIdentifier(text)) {
    if (text.empty() || text.size() > 128) return "an identifier of a wrong length let through";
    for (char c : text) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return "identifier " + text;
    }
  }
  return "";
}

}  // namespace

std::string requestBodyViolation(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = server::parseBody(text);
  auto again = server::parseBody(text);
  if (parsed.json.has_value() != again.json.has_value() || (parsed.json && *parsed.json != *again.json)) {
    return "two readings differ";
  }
  if (!parsed.json) return parsed.problem.empty() ? "a refusal without a reason" : "";
  if (!parsed.json->is_object()) return "a body that is not an object";
  if (size > server::kMaxBodyBytes) return "a body over the size cap";
  // The depth of what was accepted, measured on the parsed value.
  int deepest = 0;
  auto depth = [&](auto&& self, const nlohmann::json& v, int d) -> void {
    if (d > deepest) deepest = d;
    if (v.is_structured()) {
      for (const auto& child : v) self(self, child, d + 1);
    }
  };
  depth(depth, *parsed.json, 1);
  if (deepest > server::kMaxJsonDepth + 1) return "a body nested deeper than the cap";
  for (const auto& [key, value] : parsed.json->items()) {
    if (auto broken = stringRule(value); !broken.empty()) return broken;
  }
  return "";
}

}  // namespace popsheet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!popsheet::fuzz::requestBodyViolation(data, size).empty()) std::abort();
  return 0;
}
