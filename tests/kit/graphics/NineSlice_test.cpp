// Where a stretchable image's slices go along one axis, for every canvas.

#include "kit/graphics/NineSlice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace NineSlice = kit::graphics::NineSlice;

// Each band lists where it starts and how long it is in the image, then where it starts and how
// long it is on the canvas. The bands stand in the order along returns them.
struct Case {
  const char* what;
  double length;
  int cap;
  double target;
  std::vector<NineSlice::Band> bands;
};

TEST(NineSlice, CapsKeepTheirSizeTheMiddleStretchesAndNothingDrawsPastTheRectangle) {
  // With length 129 and cap 64 the middle is 129 - 2 * 64 = 1 long; on a target of 320 it covers
  // 320 - 128 = 192. A cap of 64 on an image of 20 is cut to 20, which leaves nothing for the
  // right cap.
  const Case cases[] = {
      // enterNameBG: 64-point caps left and right of a one-point middle.
      {"wider: the middle stretches", 129, 64, 320, {{0, 64, 0, 64}, {64, 1, 64, 192}, {65, 64, 256, 64}}},
      {"as long as the image", 129, 64, 129, {{0, 64, 0, 64}, {64, 1, 64, 1}, {65, 64, 65, 64}}},
      {"just the caps: no middle", 129, 64, 128, {{0, 64, 0, 64}, {64, 1, 64, 0}, {65, 64, 64, 64}}},
      {"narrower than both caps: they shrink alike", 129, 64, 64, {{0, 64, 0, 32}, {64, 1, 32, 0}, {65, 64, 32, 32}}},
      {"no room at all", 129, 64, 0, {{0, 64, 0, 0}, {64, 1, 0, 0}, {65, 64, 0, 0}}},
      {"a cap longer than the image", 20, 64, 40, {{0, 20, 0, 20}, {20, 0, 20, 20}, {20, 0, 40, 0}}},
      {"no cap: stretched whole", 129, 0, 320, {{0, 129, 0, 320}}},
      {"a negative cap too", 129, -3, 50, {{0, 129, 0, 50}}},
  };
  for (const auto& c : cases) {
    auto got = NineSlice::along(c.length, c.cap, c.target);
    // Stops the test on a wrong count, since the loop below indexes the expected bands by the
    // returned count.
    ASSERT_EQ(got.count, static_cast<int>(c.bands.size())) << c.what;
    for (int i = 0; i < got.count; ++i) {
      const auto& g = got.band[i];
      const auto& w = c.bands[i];
      EXPECT_DOUBLE_EQ(g.sourceStart, w.sourceStart) << c.what << " band " << i;
      EXPECT_DOUBLE_EQ(g.sourceLength, w.sourceLength) << c.what << " band " << i;
      EXPECT_DOUBLE_EQ(g.targetStart, w.targetStart) << c.what << " band " << i;
      EXPECT_DOUBLE_EQ(g.targetLength, w.targetLength) << c.what << " band " << i;
      // A target below zero counts as zero here, and 1e-9 leaves room for rounding in the sum.
      EXPECT_LE(g.targetStart + g.targetLength, std::max(c.target, 0.0) + 1e-9) << c.what << " band " << i;
    }
  }
}

}  // namespace
