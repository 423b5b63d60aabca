#include "kit/graphics/Truncation.h"

#include <vector>

namespace kit::graphics {

std::string tailTruncated(std::string_view text, double width, const std::function<double(std::string_view)>& widthOf) {
  if (widthOf(text) <= width) return std::string(text);
  // Where each character begins (a continuation byte begins none).
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  auto shortened = [&](std::size_t characters) {
    std::string line(text.substr(0, characters < starts.size() ? starts[characters] : text.size()));
    return line + std::string(kEllipsis);
  };
  // The most characters that fit with the ellipsis: widths grow with the length.
  std::size_t fits = 0, tooMany = starts.size();
  while (tooMany - fits > 1) {
    std::size_t middle = fits + (tooMany - fits) / 2;
    if (widthOf(shortened(middle)) <= width) {
      fits = middle;
    } else {
      tooMany = middle;
    }
  }
  return shortened(fits);
}

}  // namespace kit::graphics
