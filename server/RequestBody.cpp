/*
 * Screens client input before it is used. parseBody goes from the cheapest test to the dearest:
 * size, then a nesting scan that allocates nothing, then the real parse. Its result holds either
 * the object or a problem text. The two string checks are independent of it and work on bytes
 * already extracted.
 */
#include "server/RequestBody.h"

#include "kit/foundation/utf16.h"
#include "kit/foundation/utf8.h"

namespace popsheet::server {

using nlohmann::json;

int jsonDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets inside it stay uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Leaving here returns limit + 1, which is enough for the caller's comparison.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::string aliasProblem(std::string_view alias) {
  if (!kit::utf8::isValid(alias)) return "the alias is not valid UTF-8";
  if (alias.empty()) return "the alias is empty";
  // Counted in UTF-16 units, so an emoji outside the basic plane takes two and nine of them fill
  // the limit.
  if (kit::utf16::length(alias) > 18) return "the alias is longer than 18 characters";
  // Bytes of multibyte characters are 0x80 or above, so testing single bytes cannot hit one by
  // mistake.
  for (unsigned char c : alias) {
    if (c < 0x20 || c == 0x7f) return "the alias holds a control character";
  }
  return {};
}

ParsedBody parseBody(std::string_view body) {
  ParsedBody out;
  if (body.size() > kMaxBodyBytes) {
    out.problem = "the body is too large";
    return out;
  }
  if (jsonDepth(body, kMaxJsonDepth) > kMaxJsonDepth) {
    out.problem = "the body is nested too deeply";
    return out;
  }
  // With exceptions off, bad syntax comes back as a discarded value instead of a throw.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    out.problem = "the body is not a JSON object";
    return out;
  }
  out.json = std::move(parsed);
  return out;
}

bool validIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    bool okChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
    if (!okChar) return false;
  }
  return true;
}

}  // namespace popsheet::server
