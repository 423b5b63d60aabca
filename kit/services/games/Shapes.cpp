/*
 * Fills a rounded rectangle as mirrored strips at the top and bottom with one plain rectangle
 * between them.
 */
#include "kit/services/games/Shapes.h"

#include <algorithm>
#include <cmath>

namespace kit::services::games {

void fillRoundedRect(graphics::Canvas& canvas, const graphics::Rect& rect, double radius) {
  graphics::Rect r = rect.standardized();
  radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  constexpr double kStrip = 0.5;
  int strips = static_cast<int>(std::floor(radius / kStrip));
  double curved = strips * kStrip;
  for (int i = 0; i < strips; ++i) {
    // With a radius of 4 there are eight strips; the outermost has dy 3.75 and is inset by 4 -
    // sqrt(16 - 14.0625), about 2.61 points.
    double dy = curved - (i + 0.5) * kStrip;  // from the strip's middle to the corner circle's centre line
    double inset = radius - std::sqrt(std::max(radius * radius - dy * dy, 0.0));
    double width = r.width() - 2 * inset;
    canvas.fillRect(graphics::Rect(r.minX() + inset, r.minY() + i * kStrip, width, kStrip));
    canvas.fillRect(graphics::Rect(r.minX() + inset, r.maxY() - (i + 1) * kStrip, width, kStrip));
  }
  // When the corners take up the whole height, nothing is left between them to fill.
  if (r.height() > 2 * curved)
    canvas.fillRect(graphics::Rect(r.minX(), r.minY() + curved, r.width(), r.height() - 2 * curved));
}

}  // namespace kit::services::games
