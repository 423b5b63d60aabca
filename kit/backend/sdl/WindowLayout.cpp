/*
 * Picks a launch scale and places the new window by plain arithmetic, reserving the title bar's
 * height in both and skipping the fitting when the usable area is unknown.
 */
#include "kit/backend/sdl/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace kit::backend::sdl {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

int defaultScale(double dotsPerInch, Size usableDisplay, Size screen) {
  double dpi = dotsPerInch > 0 && std::isfinite(dotsPerInch) ? dotsPerInch : 96.0;
  int scale = dpi >= 144.0 ? 3 : 2;
  if (!(usableDisplay.width > 0 && usableDisplay.height > 0)) return scale;
  // With 320 x 480 points and 1080 usable pixels of height, 3 needs 1480 and 2 needs 1000, so 2
  // stays.
  while (scale > 1 && (screen.width * scale > usableDisplay.width ||
                       screen.height * scale + kTitleBarAllowance > usableDisplay.height)) {
    --scale;
  }
  return scale;
}

Rect windowFrame(double scale, Rect usable, Size screen) {
  // The negated comparison also catches NaN.
  if (!(scale >= 1) || !std::isfinite(scale)) scale = 1;
  bool known = usable.size.width > 0 && usable.size.height > 0;
  if (known) {
    double fit = std::min(usable.size.width / screen.width, (usable.size.height - kTitleBarAllowance) / screen.height);
    // The floor of 1 is applied last, so it wins over a smaller fit; the window then overhangs,
    // and the clamps below keep its origin inside the usable area.
    scale = std::max(1.0, std::min(scale, fit));
  }
  double width = std::round(screen.width * scale), height = std::round(screen.height * scale);
  if (!known) return Rect(0, 0, width, height);
  double x = usable.origin.x + std::max(0.0, std::floor((usable.size.width - width) / 2));
  double spare = usable.size.height - kTitleBarAllowance - height;
  double y = usable.origin.y + kTitleBarAllowance + std::max(0.0, std::floor(spare / 2));
  return Rect(x, y, width, height);
}

}  // namespace kit::backend::sdl
