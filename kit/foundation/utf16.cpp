/*
 * Walks UTF-8 text one character at a time, adding up bytes and UTF-16 units side by side. The
 * functions differ in where they stop and which sum they return. Validity is judged in step alone,
 * so lengths, cuts and offsets agree on malformed bytes.
 */
#include "kit/foundation/utf16.h"

#include <algorithm>

namespace kit::utf16 {
namespace {

// Decodes one character at I: its byte length and its length in UTF-16 units.
struct Step {
  std::size_t bytes;
  std::size_t units;
};

Step step(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t need;
  unsigned min;
  unsigned cp;
  if (b < 0x80) return {1, 1};
  if ((b & 0xE0) == 0xC0) {
    need = 1, min = 0x80, cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    need = 2, min = 0x800, cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    need = 3, min = 0x10000, cp = b & 0x07;
  } else {
    return {1, 1};
  }
  // The last continuation byte sits at i + need; when the text ends before it, the lead byte
  // counts alone.
  if (i + need >= s.size()) return {1, 1};
  for (std::size_t k = 1; k <= need; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {1, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  // min turns down overlong forms: C0 80 decodes to 0, below 0x80, so C0 counts as one unit by
  // itself.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {1, 1};
  return {need + 1, cp >= 0x10000 ? 2u : 1u};
}

}  // namespace

std::size_t length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    Step st = step(s, i);
    i += st.bytes;
    units += st.units;
  }
  return units;
}

std::string prefix(std::string_view s, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    Step st = step(s, i);
    if (units + st.units > maxUnits) break;
    units += st.units;
    i += st.bytes;
  }
  return std::string(s.substr(0, i));
}

std::size_t byteOffset(std::string_view s, std::size_t target) {
  std::size_t units = 0;
  std::size_t i = 0;
  // With a two-unit character first and target 1, the loop runs once and ends after the whole
  // character.
  while (i < s.size() && units < target) {
    Step st = step(s, i);
    units += st.units;
    i += st.bytes;
  }
  return i;
}

std::string replace(std::string_view s, std::size_t location, std::size_t len, std::string_view replacement) {
  std::size_t from = byteOffset(s, location);
  // len is cut so that location + len cannot wrap around and land before location.
  std::size_t to = byteOffset(s, location + std::min(len, static_cast<std::size_t>(-1) - location));
  std::string out(s.substr(0, from));
  out.append(replacement);
  out.append(s.substr(std::max(from, to)));
  return out;
}

std::vector<std::size_t> boundaries(std::string_view s) {
  std::vector<std::size_t> out;
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    out.push_back(units);
    Step st = step(s, i);
    i += st.bytes;
    units += st.units;
  }
  out.push_back(units);
  return out;
}

}  // namespace kit::utf16
