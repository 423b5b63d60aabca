#pragma once
// Rounded shapes for the services' screens, made of plain rectangle fills (the canvas has no paths):
// each curved edge is a stack of half-point strips, which lands on whole pixels at scale 1 and 2.

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Geometry.h"

namespace kit::services::games {

// RECT filled in the current fill colour with corners of RADIUS points (limited to half the shorter
// side). Strips do not overlap, so a translucent colour stays even.
void fillRoundedRect(graphics::Canvas& canvas, const graphics::Rect& rect, double radius);

}  // namespace kit::services::games
