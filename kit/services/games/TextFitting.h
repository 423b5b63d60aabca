#pragma once
// Fitting a text on one line of a given width, for names and translated titles of any length.

#include <string>
#include <string_view>

#include "kit/graphics/Font.h"

namespace kit::services::games {

struct FittedText {
  std::string text;
  graphics::Font font;
};

// TEXT in FONT when it fits in WIDTH points; else in the largest size down to MINIMUMSIZE (half a
// point at a time) at which it fits; else at MINIMUMSIZE, cut at a character boundary with an
// ellipsis after what fits.
FittedText fitText(std::string_view text, const graphics::Font& font, double width, double minimumSize);

}  // namespace kit::services::games
