/*
 * Fits a picture into what the insets leave of a window, once, in the constructor. The two
 * mappings, the hit test and the bars all read the viewport stored there, so drawing and input
 * agree.
 */
#include "kit/graphics/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace kit::graphics {

Letterbox::Letterbox(Size window, Size screen, Insets safe) : _window(window), _screen(screen) {
  auto inset = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  double left = inset(safe.left), top = inset(safe.top);
  Size area{window.width - left - inset(safe.right), window.height - top - inset(safe.bottom)};
  // Written as a negation so that NaN also leaves here, with the default viewport and a scale of
  // 0.
  if (!(area.width > 0 && area.height > 0 && screen.width > 0 && screen.height > 0)) return;
  // An 800 by 600 window and a 320 by 480 screen give min(2.5, 1.25) = 1.25: a 400 by 600 picture
  // starting at x 200.
  double fit = std::min(area.width / screen.width, area.height / screen.height);
  // Whole units, so the bars are crisp and the picture's edges land on pixels.
  double width = std::max(1.0, std::round(screen.width * fit));
  double height = std::max(1.0, std::round(screen.height * fit));
  // Rounding can pass the area: 100.6 rounds to 101, which is cut back to 100.
  width = std::min(width, std::floor(area.width));
  height = std::min(height, std::floor(area.height));
  _viewport = Rect(std::floor(left + (area.width - width) / 2), std::floor(top + (area.height - height) / 2), width,
                   height);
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

Insets Letterbox::bars() const {
  if (_viewport.isEmpty()) return {};
  // In the order top, left, bottom, right.
  return {_viewport.origin.y, _viewport.origin.x, _window.height - _viewport.origin.y - _viewport.size.height,
          _window.width - _viewport.origin.x - _viewport.size.width};
}

}  // namespace kit::graphics
