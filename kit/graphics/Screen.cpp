/*
 * Keeps the scale in a plain variable with no lock, hence the single-thread rule.
 */
#include "kit/graphics/Screen.h"

#include <cmath>

namespace kit::graphics {
namespace {
double gScreenScale = 1.0;
}

double screenScale() { return gScreenScale; }

void setScreenScale(double scale) { gScreenScale = (std::isfinite(scale) && scale >= 1) ? scale : 1.0; }

}  // namespace kit::graphics
