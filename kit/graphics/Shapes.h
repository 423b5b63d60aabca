#pragma once
// Rounded shapes built from the canvas's rectangle fills, for the kit's own chrome (the keyboard
// bar's key, the focus ring): no back end has to offer paths for them. They fill with the canvas's
// current fill colour; an opaque colour gives clean joins.

#include "kit/graphics/Canvas.h"

namespace kit::graphics {

// RECT with its corners rounded by RADIUS (clamped to half the shorter side).
void fillRoundedRect(Canvas& canvas, const Rect& rect, double radius);
// The outline of that shape, WIDTH wide, lying inside RECT.
void strokeRoundedRect(Canvas& canvas, const Rect& rect, double radius, double width);

}  // namespace kit::graphics
