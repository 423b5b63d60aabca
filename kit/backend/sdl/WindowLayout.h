#pragma once
// Where the screen's picture sits in a window of any size, and the window's scale at launch. Pure
// arithmetic, so the mapping between window pixels and screen points is the same for drawing and
// for input, and can be checked without a display.

#include "kit/graphics/Geometry.h"

namespace kit::backend::sdl {

// The picture of a screen of SCREEN points scaled to fit a window of WINDOW units (pixels for drawing,
// the window's own coordinates for input), its aspect kept and centred: black bars fill the rest,
// left and right or above and below. A window of no area gets an empty viewport.
class Letterbox {
 public:
  Letterbox(graphics::Size window, graphics::Size screen);

  // The picture's rectangle in window units, on whole units.
  const graphics::Rect& viewport() const { return _viewport; }
  // Window units per screen point.
  double scale() const { return _scale; }

  // A window position as a screen point. Positions over the bars give points off the screen
  // (negative or past its size), so a touch dragged off the picture keeps moving.
  graphics::Point toScreen(graphics::Point window) const;
  graphics::Point toWindow(graphics::Point screen) const;
  // Whether a window position lies on the picture (where a touch may begin).
  bool contains(graphics::Point window) const;

 private:
  graphics::Size _screen;
  graphics::Rect _viewport;
  double _scale = 0;
};

// The scale of a new window when none was asked for: 2 on an ordinary display (a 320-point screen at
// 1 would be a stamp on a desktop monitor), 3 from one and a half times the ordinary density (144 dots
// per inch) on, lowered while the window (SCREEN points, plus room for a title bar) would not fit the
// display's usable area. A density that is unknown (0 or less) counts as 96; a display of unknown
// size shrinks nothing.
int defaultScale(double dotsPerInch, graphics::Size usableDisplay, graphics::Size screen);

// Room left above the window for the window manager's title bar when fitting it to the display.
constexpr double kTitleBarAllowance = 40;

// Where a new window of SCREEN points at SCALE pixels a point goes on a display whose usable area
// (without panels and docks) is USABLEDISPLAY: at that size when it fits, else shrunk (keeping the
// screen's shape, to any real scale) until it fits with a title bar above it, never below 1, the
// window's minimum; centred in the usable area, its top below the title bar's room. A display of
// unknown size shrinks nothing, and the frame's origin is then (0, 0): the caller centres the window.
graphics::Rect windowFrame(double scale, graphics::Rect usableDisplay, graphics::Size screen);

}  // namespace kit::backend::sdl
