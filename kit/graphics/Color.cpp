/*
 * Compares two colours component by component, alpha included.
 */
#include "kit/graphics/Color.h"

#include <cmath>

namespace kit::graphics {

// The bound is inclusive, and a NaN component never matches.
bool Color::isClose(const Color& o, double tolerance) const {
  return std::abs(red - o.red) <= tolerance && std::abs(green - o.green) <= tolerance &&
         std::abs(blue - o.blue) <= tolerance && std::abs(alpha - o.alpha) <= tolerance;
}

}  // namespace kit::graphics
