/*
 * Checks the arithmetic that sizes and places the desktop window, and the offset that shakes the
 * picture. The functions get plain numbers for density, display and time, so no window or display
 * is needed. The expected values allow 40 pixels above the picture for the title bar.
 */
#include "kit/backend/sdl/WindowLayout.h"

#include <gtest/gtest.h>

#include "kit/backend/sdl/Shake.h"

namespace kit::graphics {
// GoogleTest finds this through the namespace of Rect, so it has to stay in kit::graphics; a
// failed frame then prints as numbers.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
}  // namespace kit::graphics

namespace {

using kit::backend::sdl::defaultScale;
using kit::graphics::Point;
using kit::graphics::Rect;
using kit::graphics::Size;

struct ScaleCase {
  const char* what;
  double dpi;
  Size display;
  Size screen;
  int scale;
};

TEST(DefaultScale, FollowsTheDensityAndFitsTheDisplay) {
  const Size normal{320, 480}, tall{320, 568};
  // Density proposes 2 or 3, changing at 144 dpi, and the display may lower it. The tall screen at
  // 2 needs 2 * 568 + 40 = 1176 pixels of 1000 and drops to 1, while the normal one needs exactly
  // 960 + 40 and stays. A zero density counts as ordinary, and a zero display size sets no limit.
  const ScaleCase cases[] = {
      {"ordinary monitor", 96, {1920, 1040}, normal, 2},
      {"unknown density", 0, {1920, 1040}, normal, 2},
      {"just under 1.5", 143, {3840, 2100}, normal, 2},
      {"1.5 times", 144, {3840, 2100}, normal, 3},
      {"double density", 192, {3840, 2100}, normal, 3},
      {"denser still stays at 3", 500, {7680, 4300}, normal, 3},
      {"exactly fits with the title bar", 96, {1920, 1000}, normal, 2},
      {"tall does not fit at 2", 96, {1920, 1000}, tall, 1},
      {"too narrow for 3", 288, {900, 2100}, normal, 2},
      {"small laptop", 96, {1366, 728}, normal, 1},
      {"smaller than 1 still gets 1", 96, {300, 400}, normal, 1},
      {"display of unknown size", 192, {0, 0}, normal, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultScale(c.dpi, c.display, c.screen), c.scale) << c.what;
}

// The window opens inside the usable area (panels left out), at the asked scale when it fits, else
// at the largest real scale that does, never below 1.
TEST(WindowFrame, FitsTheUsableAreaBelowItsTitleBar) {
  using kit::backend::sdl::windowFrame;
  using kit::graphics::Rect;
  const Size normal{320, 480};
  // With 1200 pixels, 1160 remain under the title bar, so 3 shrinks to 1160 / 480 and the width
  // becomes 773. Centring is within that remainder and starts from the panel's edge: x = 64 +
  // (1856 - 640) / 2 = 672 and y = 32 + 40 + (1128 - 960) / 2 = 156. At the minimum scale y stays
  // at 40 even though the picture runs past the bottom.
  struct Case {
    const char* what;
    double scale;
    Rect usable;
    Rect frame;
  } cases[] = {
      {"fits at 2, centred", 2, {0, 0, 1920, 1200}, {640, 140, 640, 960}},
      {"3 shrinks to 2.4166 on 1200 pixels", 3, {0, 0, 1920, 1200}, {573, 40, 773, 1160}},
      {"a panel on top and one on the left", 2, {64, 32, 1856, 1168}, {672, 156, 640, 960}},
      {"a real scale", 1.5, {0, 0, 1920, 1200}, {720, 260, 480, 720}},
      {"never below 1", 2, {0, 0, 640, 480}, {160, 40, 320, 480}},
      {"unknown display: the size asked, the caller centres", 3, {0, 0, 0, 0}, {0, 0, 960, 1440}},
  };
  for (const auto& c : cases) EXPECT_EQ(windowFrame(c.scale, c.usable, normal), c.frame) << c.what;
}

TEST(Shake, MovesAFewPointsAndComesToRest) {
  using kit::backend::sdl::kShakeAmplitude;
  using kit::backend::sdl::kShakeDuration;
  using kit::backend::sdl::shakeOffset;
  // Before, at the start, at the end and after, the offset must be exactly zero, or the picture
  // would rest out of place.
  for (double t : {-1.0, 0.0, kShakeDuration, kShakeDuration + 0.01, 10.0}) {
    EXPECT_EQ(shakeOffset(t), Point{}) << t;
  }
  double furthest = 0;
  // Samples the moments a 60 Hz display would show; frame 0 is left out because it is at rest.
  for (int frame = 1; frame * (1.0 / 60) < kShakeDuration; ++frame) {
    Point p = shakeOffset(frame / 60.0);
    EXPECT_LE(std::abs(p.x), kShakeAmplitude);
    EXPECT_LE(std::abs(p.y), kShakeAmplitude);
    furthest = std::max(furthest, std::abs(p.x));
  }
  EXPECT_GE(furthest, kShakeAmplitude / 2) << "visible at 60 frames a second";
}

}  // namespace
