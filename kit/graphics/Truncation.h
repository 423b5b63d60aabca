#pragma once
// How a line that does not fit its width is shortened, the same on every canvas: a tail-truncated
// line (LineBreakMode::TailTruncation) keeps the longest beginning that fits with an ellipsis after
// it, cut between characters, never inside one; a line that fits stays whole.

#include <functional>
#include <string>
#include <string_view>

namespace kit::graphics {

inline constexpr std::string_view kEllipsis = "\u2026";

// TEXT shortened to WIDTH as measured by WIDTHOF (the width of a text in one line, in the same unit).
// When not even the ellipsis fits, the ellipsis alone.
std::string tailTruncated(std::string_view text, double width, const std::function<double(std::string_view)>& widthOf);

}  // namespace kit::graphics
