#pragma once
// Where a screen's picture sits in a window or a page of any size, the same arithmetic for drawing
// and for input, and for every backend (the desktop's window in its pixels, the browser's page in its
// device pixels).

#include "kit/graphics/Geometry.h"

namespace kit::graphics {

// The window's edges that the picture keeps clear of (a phone's notch and home indicator: the page's
// safe-area insets), in window units.
struct Insets {
  double top = 0, left = 0, bottom = 0, right = 0;
};

// The picture of a screen of SCREEN points scaled to fit a window of WINDOW units (pixels for drawing,
// the window's own coordinates for input), less its SAFE insets, its aspect kept and centred there:
// bars fill the rest, left and right or above and below (black on the desktop; the browser continues
// the picture's edges into them). A window of no area gets an empty viewport.
class Letterbox {
 public:
  Letterbox(Size window, Size screen, Insets safe = {});

  // The picture's rectangle in window units, on whole units.
  const Rect& viewport() const { return _viewport; }
  // Window units per screen point.
  double scale() const { return _scale; }
  // What of the window lies beside the picture on each side: the bars' widths, in window units
  // (the safe insets included). All zero for a window of no area.
  Insets bars() const;

  // A window position as a screen point. Positions over the bars give points off the screen
  // (negative or past its size), so a touch dragged off the picture keeps moving.
  Point toScreen(Point window) const;
  Point toWindow(Point screen) const;
  // Whether a window position lies on the picture (where a touch may begin).
  bool contains(Point window) const;

 private:
  Size _window;
  Size _screen;
  Rect _viewport;
  double _scale = 0;
};

}  // namespace kit::graphics
