#include "kit/backend/sdl/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace kit::backend::sdl {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

Letterbox::Letterbox(Size window, Size screen) : _screen(screen) {
  if (!(window.width > 0 && window.height > 0 && screen.width > 0 && screen.height > 0)) return;
  double fit = std::min(window.width / screen.width, window.height / screen.height);
  // Whole units, so the bars are crisp and the picture's edges land on pixels.
  double width = std::max(1.0, std::round(screen.width * fit));
  double height = std::max(1.0, std::round(screen.height * fit));
  width = std::min(width, std::floor(window.width));
  height = std::min(height, std::floor(window.height));
  _viewport = Rect(std::floor((window.width - width) / 2), std::floor((window.height - height) / 2), width, height);
  _scale = fit;
}

// Each axis maps by its own rounded length, so the picture's corners are exactly the screen's.
Point Letterbox::toScreen(Point window) const {
  if (_viewport.isEmpty()) return {};
  return {(window.x - _viewport.origin.x) * _screen.width / _viewport.size.width,
          (window.y - _viewport.origin.y) * _screen.height / _viewport.size.height};
}

Point Letterbox::toWindow(Point screen) const {
  if (_viewport.isEmpty()) return {};
  return {_viewport.origin.x + screen.x * _viewport.size.width / _screen.width,
          _viewport.origin.y + screen.y * _viewport.size.height / _screen.height};
}

bool Letterbox::contains(Point window) const { return _viewport.contains(window); }

int defaultScale(double dotsPerInch, Size usableDisplay, Size screen) {
  double dpi = dotsPerInch > 0 && std::isfinite(dotsPerInch) ? dotsPerInch : 96.0;
  int scale = dpi >= 144.0 ? 3 : 2;
  if (!(usableDisplay.width > 0 && usableDisplay.height > 0)) return scale;
  while (scale > 1 && (screen.width * scale > usableDisplay.width ||
                       screen.height * scale + kTitleBarAllowance > usableDisplay.height)) {
    --scale;
  }
  return scale;
}

Rect windowFrame(double scale, Rect usable, Size screen) {
  if (!(scale >= 1) || !std::isfinite(scale)) scale = 1;
  bool known = usable.size.width > 0 && usable.size.height > 0;
  if (known) {
    double fit = std::min(usable.size.width / screen.width, (usable.size.height - kTitleBarAllowance) / screen.height);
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
