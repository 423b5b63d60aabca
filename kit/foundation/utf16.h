#pragma once
// Lengths and cuts of UTF-8 text in UTF-16 code units, the unit in which the game counts name
// lengths and text-field edit ranges. A character outside the basic plane counts 2; a byte that is
// not valid UTF-8 counts as one unit (it would be shown as a replacement character).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kit::utf16 {

std::size_t length(std::string_view utf8);

// The longest prefix of at most MAXUNITS units that ends on a character boundary.
std::string prefix(std::string_view utf8, std::size_t maxUnits);

// The byte offset of unit UNITS (clamped to the end; a position inside a surrogate pair moves to the
// end of that character).
std::size_t byteOffset(std::string_view utf8, std::size_t units);

// Replaces the units [location, location + length) with REPLACEMENT (ranges clamped to the text).
std::string replace(std::string_view utf8, std::size_t location, std::size_t length, std::string_view replacement);

// The unit offsets at which characters start, and the text's length last: where a caret may stand.
std::vector<std::size_t> boundaries(std::string_view utf8);

}  // namespace kit::utf16
