// Fills, images, alpha, shadows, clips and transforms on the Cairo canvas, and ImageContext snapshots.

#include <gtest/gtest.h>

#include <numbers>

#include "kit/graphics/CairoCanvas.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/ImageContext.h"
#include "kit/graphics/Shapes.h"
#include "tests/kit/graphics/GraphicsFixture.h"

namespace kit::graphics {
namespace {

using popsheet::test::colorNear;
using popsheet::test::inkBounds;

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

// The alphas multiply: the colour's or image's own, the canvas state's, and the one passed to the
// draw call.
TEST(CanvasTest, GlobalAlphaMultipliesAndIsSavedAndRestored) {
  ImageContext ctx({30, 10}, 1);
  Canvas& c = ctx.canvas();
  ImageContext dot({1, 1}, 1);
  dot.canvas().setFillColor(kBlue);
  dot.canvas().fillRect({0, 0, 1, 1});
  auto blue = dot.image();

  c.setFillColor(kRed);
  c.save();
  c.setAlpha(0.5);
  c.fillRect({0, 0, 10, 10});
  // An opaque image under a state alpha of 0.5, drawn with 0.5 more, ends at 1 x 0.5 x 0.5 = 0.25.
  c.drawImageInRect(blue.get(), {10, 0, 10, 10}, BlendMode::Normal, 0.5);
  c.restore();
  c.fillRect({20, 0, 10, 10});
  auto out = ctx.image();
  EXPECT_TRUE(colorNear(out->pixelAt(5, 5), {1, 0, 0, 0.5}));
  EXPECT_TRUE(colorNear(out->pixelAt(15, 5), {0, 0, 1, 0.25}));
  EXPECT_TRUE(colorNear(out->pixelAt(25, 5), kRed)) << "alpha back to 1 after restore";
  EXPECT_EQ(c.alpha(), 1);
}

// A rounded rectangle in a translucent colour is even: no two of its fills cover one pixel twice,
// its corners are cut, and it keeps inside its rectangle, at every scale the game draws at.
TEST(CanvasTest, ARoundedRectangleInATranslucentColourIsEvenAndCutAtItsCorners) {
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    ImageContext ctx({40, 24}, scale);
    ctx.canvas().setFillColor({0, 0, 0, 0.5});
    fillRoundedRect(ctx.canvas(), {2, 2, 36, 20}, 8);
    auto out = ctx.image();
    int w = static_cast<int>(40 * scale), h = static_cast<int>(24 * scale);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double a = out->pixelAt(x, y).alpha;
        // Two overlapping fills at 0.5 would build up to 0.5 + 0.5 x 0.5 = 0.75, well above this
        // limit; the 0.02 only leaves room for rounding.
        ASSERT_LE(a, 0.5 + 0.02) << "covered twice at " << x << ", " << y;
      }
    }
    EXPECT_TRUE(colorNear(out->pixelAt(w / 2, h / 2), {0, 0, 0, 0.5}));
    // The corner arc is centred on (10, 10) with radius 8. The point (2.5, 2.5) is about 10.6 away
    // from that centre, so it lies in the cut-off part although it is inside the rectangle.
    EXPECT_EQ(out->pixelAt(static_cast<int>(2.5 * scale), static_cast<int>(2.5 * scale)).alpha, 0) << "a corner";
    EXPECT_EQ(out->pixelAt(static_cast<int>(1 * scale), h / 2).alpha, 0) << "outside the rectangle";
  }
}

// The square covers y from 10 to 30, so a shadow 4 points up covers 6 to 26. It shows only between
// 6 and 10, which is why y = 7 is sampled.
TEST(CanvasTest, ShadowOffsetsAreRootPointsWithYDown) {
  struct Case {
    double scale;
    bool rotated;  // the shadow does not turn with the drawing
  } cases[] = {{1, false}, {2, false}, {2, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << k.scale << (k.rotated ? " rotated" : ""));
    ImageContext ctx({40, 40}, k.scale);
    Canvas& c = ctx.canvas();
    c.setFillColor(kBlue);
    c.save();
    c.setShadow({0, -4}, 0, kRed);  // 4 points up
    if (k.rotated) {
      // A quarter turn about (20, 20) maps the square onto itself, so the same sample points serve
      // both cases. An offset that turned with the drawing would put the shadow at the side and
      // fail the check above the square.
      c.translate(20, 20);
      c.rotate(std::numbers::pi / 2);
      c.translate(-20, -20);
    }
    c.fillRect({10, 10, 20, 20});
    c.restore();
    // A shadow left over from before the restore would cover y from 32 to 36 here, which the
    // sample at (2, 33) would hit.
    c.fillRect({0, 36, 4, 4});  // no shadow after the restore
    auto out = ctx.image();
    auto at = [&](double x, double y) {
      return out->pixelAt(static_cast<int>(x * k.scale), static_cast<int>(y * k.scale));
    };
    EXPECT_TRUE(colorNear(at(20, 7), kRed)) << "shadow above the square";
    EXPECT_TRUE(colorNear(at(20, 20), kBlue)) << "the square over its shadow";
    EXPECT_EQ(at(20, 31).alpha, 0) << "nothing below";
    EXPECT_EQ(at(2, 33).alpha, 0) << "restore ended the shadow";
  }
}

// Offset by 2, the first square's sharp shadow ends at 17 points. The samples lie at 18 and 20
// points across, on the blurred edge beyond it, so alpha must fall from the first to the second.
TEST(CanvasTest, BlurredShadowSpreadsAndClearShadowStopsIt) {
  ImageContext ctx({60, 30}, 2);
  Canvas& c = ctx.canvas();
  c.setFillColor(kBlue);
  c.setShadow({2, 2}, 3, Color::blackColor());
  c.fillRect({5, 5, 10, 10});
  c.clearShadow();
  c.fillRect({35, 5, 10, 10});
  auto out = ctx.image();
  // Beyond the sharp shadow's edge (17 points) the blur still darkens a little, fading outwards.
  double near = out->pixelAt(2 * 17 + 2, 2 * 12).alpha, far = out->pixelAt(2 * 19 + 2, 2 * 12).alpha;
  EXPECT_GT(near, 0.05);
  EXPECT_LT(far, near);
  EXPECT_TRUE(colorNear(out->pixelAt(2 * 44, 2 * 14), kBlue));
  // The second square ends at 45 points; with the old offset its shadow would reach 47, so 46 has
  // to be empty.
  EXPECT_EQ(out->pixelAt(2 * 46, 2 * 12).alpha, 0) << "no shadow once cleared";
}

TEST(CanvasTest, ClipTransformsAndStateNest) {
  // This constructor takes pixels: 100 pixels at scale 2 make a canvas of 50 points.
  CairoCanvas c(100, 100, 2);
  EXPECT_EQ(c.size(), (Size{50, 50}));
  c.setFillColor(kRed);
  {
    // When the block ends, the saver puts back the transform, the clip and the fill colour
    // together; the checks after it depend on that.
    CanvasStateSaver saver(c);
    c.translate(10, 5);
    c.scale(2, 2);
    EXPECT_EQ(c.currentTransform(), (AffineTransform{2, 0, 0, 2, 10, 5})) << "root points, not pixels";
    c.clipToRect({0, 0, 5, 5});  // (10, 5) to (20, 15) in points
    c.setFillColor(kBlue);
    c.fillRect({-100, -100, 1000, 1000});
  }
  EXPECT_TRUE(c.currentTransform().isIdentity());
  EXPECT_EQ(c.fillColor(), kRed);
  c.fillRect({40, 40, 10, 10});  // clip gone again
  auto out = c.makeImage();
  auto ink = inkBounds(*out);
  // The clip from (10, 5) to (20, 15) in points is 20 to 40 across and 10 to 30 down in pixels. So
  // (39, 29) is the last pixel inside and column 40 is the first outside.
  EXPECT_EQ(ink.x0, 20);
  EXPECT_EQ(ink.y0, 10);
  EXPECT_TRUE(colorNear(out->pixelAt(39, 29), kBlue));
  EXPECT_EQ(out->pixelAt(40, 20).alpha, 0);
  EXPECT_TRUE(colorNear(out->pixelAt(99, 99), kRed));
  c.clearRect({45, 45, 5, 5});
  EXPECT_EQ(c.makeImage()->pixelAt(99, 99).alpha, 0);
}

// Cairo puts a context into a lasting error state when it is given a matrix it cannot invert. Such
// a transform must therefore not spoil later drawing: after the restore, the same fill has to work
// again.
TEST(CanvasTest, DegenerateTransformsDrawNothingAndDoNotBreakTheCanvas) {
  ImageContext ctx({20, 20}, 1);
  Canvas& c = ctx.canvas();
  c.setFillColor(kRed);
  c.save();
  c.scale(0, 1);
  c.fillRect({0, 0, 20, 20});
  c.concat({0, 0, 0, 0, 1, 1});
  c.fillRect({0, 0, 20, 20});
  c.restore();
  EXPECT_EQ(ctx.image()->pixelAt(10, 10).alpha, 0);
  c.fillRect({0, 0, 20, 20});
  EXPECT_TRUE(colorNear(ctx.image()->pixelAt(10, 10), kRed));
}

// While nothing is drawn, image() hands back the same object; after a change it makes a new one.
// Snapshots already handed out keep their pixels, even through clear().
TEST(ImageContextTest, SnapshotsAreCopiesTakenOncePerChange) {
  ImageContext ctx({10.5, 4}, 2);
  auto blank = ctx.image();
  EXPECT_EQ(blank->pixelWidth(), 21);
  EXPECT_EQ(blank->scale(), 2);
  EXPECT_EQ(inkBounds(*blank).empty(), true) << "starts transparent";
  EXPECT_EQ(ctx.image(), blank) << "nothing drawn: the same snapshot";

  ctx.canvas().setFillColor(kRed);
  ctx.canvas().fillRect({0, 0, 10.5, 4});
  auto red = ctx.image();
  EXPECT_NE(red, blank);
  EXPECT_EQ(blank->pixelAt(3, 3).alpha, 0) << "an earlier snapshot does not change";
  EXPECT_TRUE(colorNear(red->pixelAt(20, 7), kRed));

  ctx.clear();
  EXPECT_EQ(ctx.image()->pixelAt(3, 3).alpha, 0);
  EXPECT_TRUE(colorNear(red->pixelAt(3, 3), kRed));
  EXPECT_EQ(ctx.canvas().fillColor(), kRed) << "clear keeps the drawing state";

  // A zero or negative size gives an image without pixels, and drawing into it must still be
  // harmless.
  ImageContext empty({0, -5}, 2);
  empty.canvas().fillRect({0, 0, 10, 10});
  EXPECT_EQ(empty.image()->pixelWidth(), 0);
}

TEST(ImageContextTest, BackingStoresCompositeUnderTransformAndAlpha) {
  // What a compositor does: a backing store drawn into a window at a scale, turned and faded.
  ImageContext store({20, 10}, 2);
  store.canvas().setFillColor(kBlue);
  store.canvas().fillRect({0, 0, 20, 10});
  ImageContext window({60, 60}, 2);
  Canvas& w = window.canvas();
  w.save();
  w.translate(30, 30);
  // The newest transform acts on points first, so the store is turned about its own centre and
  // then moved to (30, 30). The rectangle becomes x 25 to 35 and y 20 to 40 in points, which is 50
  // to 70 and 40 to 80 in pixels at scale 2.
  w.concat(AffineTransform::makeRotation(std::numbers::pi / 2));
  w.setAlpha(0.5);
  w.drawImageInRect(store.image().get(), {-10, -5, 20, 10});
  w.restore();
  auto out = window.image();
  auto ink = inkBounds(*out);
  // Turned a quarter: 10 points wide and 20 tall around (30, 30).
  EXPECT_NEAR(ink.x0, 50, 1);
  EXPECT_NEAR(ink.x1, 70, 1);
  EXPECT_NEAR(ink.y0, 40, 1);
  EXPECT_NEAR(ink.y1, 80, 1);
  EXPECT_TRUE(colorNear(out->pixelAt(60, 60), {0, 0, 1, 0.5}));
}

}  // namespace
}  // namespace kit::graphics
