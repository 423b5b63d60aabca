#pragma once
// Where the screen's picture sits in a window of any size, and the window's scale at launch. Pure
// arithmetic, so the mapping between window pixels and screen points is the same for drawing and
// for input, and can be checked without a display.

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Letterbox.h"

namespace kit::backend::sdl {

using graphics::Letterbox;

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
