#pragma once
// Rounded shapes built from the canvas's rectangle fills, for the kit's own chrome (the keyboard
// bar's key, the focus ring, the services' screens): no back end has to offer paths for them. They
// fill with the canvas's current fill colour.

#include "kit/graphics/Canvas.h"

namespace kit::graphics {

// RECT with its corners rounded by RADIUS (clamped to half the shorter side). No two of its fills
// overlap, so a translucent colour stays even.
void fillRoundedRect(Canvas& canvas, const Rect& rect, double radius);
// The outline of that shape, WIDTH wide, lying inside RECT (an opaque colour gives clean joins).
void strokeRoundedRect(Canvas& canvas, const Rect& rect, double radius, double width);

}  // namespace kit::graphics
