#pragma once
// The vibration alert on a desktop: the picture shakes for a moment, a few points side to side and a
// little up and down, dying away.

#include "kit/graphics/Geometry.h"

namespace kit::backend::sdl {

constexpr double kShakeDuration = 0.3;  // seconds
constexpr double kShakeAmplitude = 4;   // points, at the start

// How far the picture is moved ELAPSED seconds after the vibration began, in screen points; zero
// before it and from kShakeDuration on, so the picture comes to rest where it belongs.
graphics::Point shakeOffset(double elapsed);

}  // namespace kit::backend::sdl
