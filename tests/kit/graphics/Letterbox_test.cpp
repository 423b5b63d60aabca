// The letterbox: where the screen's picture sits in a window or a page, and the mapping of positions
// both ways.

#include "kit/graphics/Letterbox.h"

#include <gtest/gtest.h>

namespace kit::graphics {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}
}  // namespace kit::graphics

namespace {

using kit::graphics::Letterbox;
using kit::graphics::Point;
using kit::graphics::Rect;
using kit::graphics::Size;

struct LetterboxCase {
  const char* what;
  Size window;
  Size screen;
  Rect viewport;
  kit::graphics::Insets safe = {};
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
      // A phone's page (device pixels) with its notch and home indicator kept clear.
      {"safe area: the width still fits", {1170, 2532}, {320, 568}, {0, 247, 1170, 2077}, {141, 0, 102, 0}},
      {"safe area: the height fits, centred in it", {1170, 2100}, {320, 568}, {62, 141, 1046, 1857}, {141, 0, 102, 0}},
      {"safe area at the sides (landscape)", {2532, 1170}, {320, 568}, {956, 0, 659, 1170}, {0, 141, 0, 102}},
      {"insets that leave nothing", {100, 100}, {320, 480}, {}, {60, 0, 60, 0}},
  };
  for (const auto& c : cases) {
    Letterbox box(c.window, c.screen, c.safe);
    EXPECT_EQ(box.viewport(), c.viewport) << c.what;
  }
}

// The bars beside the picture, side by side: where a page has margins to fill.
TEST(Letterbox, TellsTheBarsBesideThePicture) {
  struct Case {
    const char* what;
    Size window, screen;
    kit::graphics::Insets safe, bars;  // top, left, bottom, right
  };
  const Case cases[] = {
      {"none", {640, 960}, {320, 480}, {}, {0, 0, 0, 0}},
      {"above and below", {640, 1200}, {320, 480}, {}, {120, 0, 120, 0}},
      {"an odd pixel goes right", {641, 960}, {320, 480}, {}, {0, 0, 0, 1}},
      {"the safe insets are bars too", {1170, 2532}, {320, 568}, {141, 0, 102, 0}, {247, 0, 208, 0}},
      {"no area", {0, 0}, {320, 480}, {}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bars = Letterbox(c.window, c.screen, c.safe).bars();
    EXPECT_EQ(bars.top, c.bars.top);
    EXPECT_EQ(bars.left, c.bars.left);
    EXPECT_EQ(bars.bottom, c.bars.bottom);
    EXPECT_EQ(bars.right, c.bars.right);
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

}  // namespace
