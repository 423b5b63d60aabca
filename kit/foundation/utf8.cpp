#include "kit/foundation/utf8.h"

#include <cstdint>
#include <cstring>

namespace kit::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed character at I, or 0 when it is ill-formed; in that case SKIP is the
// length of its maximal ill-formed subsequence (at least 1).
std::size_t character(std::string_view text, std::size_t i, std::size_t& skip) {
  auto b0 = static_cast<unsigned char>(text[i]);
  skip = 1;
  if (b0 < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    auto b = static_cast<unsigned char>(text[i + k]);
    bool inRange = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!inRange) return 0;
    skip = k + 1;
  }
  return length;
}

}  // namespace

bool isValid(std::string_view text) {
  std::size_t skip = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Plain ASCII, the common case, eight bytes at a time: a cached file is checked at every draw.
    std::uint64_t word;
    if (text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = character(text, i, skip);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string makeValid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t skip = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = character(text, i, skip);
    if (n == 0) {
      out += kReplacement;
      i += skip;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace kit::utf8
