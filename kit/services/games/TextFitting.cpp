/*
 * Shrinks the font step by step and, if that is not enough, shortens the text, measuring it with
 * the ellipsis after each cut.
 */
#include "kit/services/games/TextFitting.h"

namespace kit::services::games {

namespace {
constexpr std::string_view kEllipsis = "\u2026";

bool fits(std::string_view text, const graphics::Font& font, double width) {
  return font.sizeWithText(text).width <= width;
}
}  // namespace

FittedText fitText(std::string_view text, const graphics::Font& font, double width, double minimumSize) {
  graphics::Font sized = font;
  while (!fits(text, sized, width) && sized.pointSize() - 0.5 >= minimumSize)
    sized = sized.withSize(sized.pointSize() - 0.5);
  if (fits(text, sized, width)) return {std::string(text), sized};

  std::string cut(text);
  // "Ann B" is cut to "Ann…", as the space goes too. If nothing fits, the ellipsis comes back
  // alone, even when it is wider than WIDTH.
  while (!cut.empty()) {
    // Drop the last character: its continuation bytes (10xxxxxx), then its first byte.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    if (fits(cut + std::string(kEllipsis), sized, width)) break;
  }
  return {cut + std::string(kEllipsis), sized};
}

}  // namespace kit::services::games
