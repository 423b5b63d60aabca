/*
 * Turns a rectangle and a text size into a byte limit, steps prefix lengths up to it, cuts text
 * between characters and counts the lines that show.
 */
#include "kit/graphics/TextBudget.h"

#include <algorithm>
#include <cmath>

namespace kit::graphics::TextBudget {

std::size_t maximumBytes(Size size, double em, bool wrap) {
  em = std::max(em, 1.0);
  const double rows = wrap ? std::floor(std::max(size.height, 0.0) / em) + 2 : 1;
  const double columns = std::ceil(std::max(size.width, 0.0) / em * 8) + 2;
  // 100 by 40 points at em 10, wrapped: 6 rows of 82 columns at 4 bytes each make 1968.
  const double most = rows * columns * 4;
  return most >= 0 && most < 1e9 ? static_cast<std::size_t>(most) : std::size_t{1000000000};  // NaN too
}

// A most of 1968 starts at 256, then goes 512, 1024, 1968.
std::size_t firstLength(std::size_t most) { return std::min<std::size_t>(std::max<std::size_t>(most / 16, 256), most); }

std::size_t nextLength(std::size_t length, std::size_t most) { return std::min(length * 2, most); }

std::string_view prefix(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  // The byte at the cut is the first one left out; while it continues a character the cut moves
  // back, three steps at most, as UTF-8 uses up to four bytes.
  std::size_t at = bytes, back = 0;
  while (at > 0 && back < 3 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at, ++back;
  return text.substr(0, at);
}

bool showsLine(std::size_t index, double bottom, double height) { return index == 0 || bottom <= height + 1e-6; }

std::size_t linesShown(double height, double lineHeight) {
  if (!(lineHeight > 0) || !showsLine(1, 2 * lineHeight, height)) return 1;  // NaN too
  const double fit = std::floor(height / lineHeight);
  // An infinite height ends here, before the conversion to an integer.
  if (!(fit < static_cast<double>(kMostLines))) return kMostLines;
  // The division's rounding settled by the rule itself.
  auto count = static_cast<std::size_t>(std::max(fit, 1.0));
  while (count > 1 && !showsLine(count - 1, static_cast<double>(count) * lineHeight, height)) --count;
  while (count < kMostLines && showsLine(count, static_cast<double>(count + 1) * lineHeight, height)) ++count;
  return count;
}

}  // namespace kit::graphics::TextBudget
