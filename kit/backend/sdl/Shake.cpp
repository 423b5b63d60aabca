#include "kit/backend/sdl/Shake.h"

#include <cmath>
#include <numbers>

namespace kit::backend::sdl {

graphics::Point shakeOffset(double elapsed) {
  if (!(elapsed > 0 && elapsed < kShakeDuration)) return {};
  double progress = elapsed / kShakeDuration;
  double amplitude = kShakeAmplitude * (1 - progress);
  // Four swings across, three up and down: at 60 frames a second each swing spans a few frames.
  double x = amplitude * std::sin(2 * std::numbers::pi * 4 * progress);
  double y = 0.5 * amplitude * std::sin(2 * std::numbers::pi * 3 * progress);
  return {x, y};
}

}  // namespace kit::backend::sdl
