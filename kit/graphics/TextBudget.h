#pragma once
// How much of a text a rectangle can show: the budget every canvas lays text out within. Laying out
// costs about the square of the length of an unbroken word, so a long value from outside (a
// downloaded file, a pasted name) would otherwise freeze the game. A rectangle never shows more
// characters than fit in it at an eighth of an em each (only zero-width marks are narrower), in as
// many lines as its height holds (plus two), or in one line when it does not wrap.

#include <cstddef>
#include <string_view>

#include "kit/graphics/Geometry.h"

namespace kit::graphics::TextBudget {

// The most bytes of UTF-8 (four a character) that a rectangle of SIZE shows in text of EM points.
std::size_t maximumBytes(Size size, double em, bool wrap);

// Where a canvas that lays out growing prefixes starts: a sixteenth of the most, at least 256
// bytes, at most the most; and the next length after LENGTH, twice as long, at most the most.
std::size_t firstLength(std::size_t most);
std::size_t nextLength(std::size_t length, std::size_t most);

// The longest prefix of TEXT of at most BYTES that does not split a UTF-8 sequence.
std::string_view prefix(std::string_view text, std::size_t bytes);

// Of the lines a rectangle HEIGHT points high wraps text into, line INDEX (0 the first), whose bottom
// lies BOTTOM points below the rectangle's top, is drawn: the first always, any other only when it
// ends inside the rectangle (a hair's breadth of rounding allowed).
bool showsLine(std::size_t index, double bottom, double height);
// How many wrapped lines of LINEHEIGHT points each a rectangle HEIGHT points high draws by that
// rule: at least one, at most kMostLines.
std::size_t linesShown(double height, double lineHeight);
inline constexpr std::size_t kMostLines = 1 << 20;

}  // namespace kit::graphics::TextBudget
