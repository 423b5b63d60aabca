#include "kit/backend/sdl/WindowLayout.h"

#include <gtest/gtest.h>

#include "kit/backend/sdl/Shake.h"

namespace kit::graphics {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
}  // namespace kit::graphics

namespace {

using kit::backend::sdl::defaultScale;
using kit::backend::sdl::Letterbox;
using kit::graphics::Point;
using kit::graphics::Rect;
using kit::graphics::Size;

struct LetterboxCase {
  const char* what;
  Size window;
  Size screen;
  Rect viewport;
};

TEST(Letterbox, FitsThePictureWithItsAspectKept) {
  const LetterboxCase cases[] = {
      {"exact scale 2", {640, 960}, {320, 480}, {0, 0, 640, 960}},
      {"wider: bars left and right", {1000, 960}, {320, 480}, {180, 0, 640, 960}},
      {"taller: bars above and below", {640, 1200}, {320, 480}, {0, 120, 640, 960}},
      {"full HD", {1920, 1080}, {320, 480}, {600, 0, 720, 1080}},
      {"tall screen", {320, 568}, {320, 568}, {0, 0, 320, 568}},
      {"tall screen in a 480 window", {320, 480}, {320, 568}, {25, 0, 270, 480}},
      {"odd size: whole pixels", {333, 500}, {320, 480}, {0, 0, 333, 499}},
      {"odd bar splits downwards", {641, 960}, {320, 480}, {0, 0, 640, 960}},
      {"smaller than the screen", {160, 240}, {320, 480}, {0, 0, 160, 240}},
      {"no area", {0, 0}, {320, 480}, {}},
  };
  for (const auto& c : cases) {
    Letterbox box(c.window, c.screen);
    EXPECT_EQ(box.viewport(), c.viewport) << c.what;
  }
}

struct MappingCase {
  Point window;
  Point screen;
  bool onPicture;
};

TEST(Letterbox, MapsWindowPositionsToScreenPoints) {
  // 1000 x 960 around a 320 x 480 screen: 180-pixel bars at the sides, 2 pixels per point.
  Letterbox box({1000, 960}, {320, 480});
  const MappingCase cases[] = {
      {{180, 0}, {0, 0}, true},          // the picture's top-left corner
      {{500, 480}, {160, 240}, true},    // its centre
      {{819, 959}, {319.5, 479.5}, true},
      {{820, 960}, {320, 480}, false},   // the bottom-right corner lies just outside
      {{100, 480}, {-40, 240}, false},   // on the left bar: off the screen, not clamped
      {{900, 20}, {360, 10}, false},     // on the right bar
      {{180, 40}, {0, 20}, true},        // where the application's area begins, under the status bar
  };
  for (const auto& c : cases) {
    Point p = box.toScreen(c.window);
    EXPECT_DOUBLE_EQ(p.x, c.screen.x) << c.window.x << "," << c.window.y;
    EXPECT_DOUBLE_EQ(p.y, c.screen.y) << c.window.x << "," << c.window.y;
    EXPECT_EQ(box.contains(c.window), c.onPicture) << c.window.x << "," << c.window.y;
    Point back = box.toWindow(c.screen);
    EXPECT_DOUBLE_EQ(back.x, c.window.x);
    EXPECT_DOUBLE_EQ(back.y, c.window.y);
  }
}

TEST(Letterbox, CornersStayExactWhenTheAxesRoundDifferently) {
  // 333 x 500: the picture is 333 x 499 pixels, and each axis maps by its own length.
  Letterbox box({333, 500}, {320, 480});
  Point far = box.toScreen({333, 499});
  EXPECT_DOUBLE_EQ(far.x, 320);
  EXPECT_DOUBLE_EQ(far.y, 480);
}

struct ScaleCase {
  const char* what;
  double dpi;
  Size display;
  Size screen;
  int scale;
};

TEST(DefaultScale, FollowsTheDensityAndFitsTheDisplay) {
  const Size normal{320, 480}, tall{320, 568};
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
  for (double t : {-1.0, 0.0, kShakeDuration, kShakeDuration + 0.01, 10.0}) {
    EXPECT_EQ(shakeOffset(t), Point{}) << t;
  }
  double furthest = 0;
  for (int frame = 1; frame * (1.0 / 60) < kShakeDuration; ++frame) {
    Point p = shakeOffset(frame / 60.0);
    EXPECT_LE(std::abs(p.x), kShakeAmplitude);
    EXPECT_LE(std::abs(p.y), kShakeAmplitude);
    furthest = std::max(furthest, std::abs(p.x));
  }
  EXPECT_GE(furthest, kShakeAmplitude / 2) << "visible at 60 frames a second";
}

}  // namespace
