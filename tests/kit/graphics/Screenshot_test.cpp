// Renders a small scene with everything the game draws (images at a point and in a rectangle, a
// stretched image, clipped and wrapped text in each alignment, a shadowed text) at scale 2 and compares
// it with the checked-in reference. Set POPSHEET_UPDATE_REFERENCE=1 to write a new reference (then
// look at it before committing it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "tests/kit/graphics/GraphicsFixture.h"

namespace kit::graphics {
namespace {

using popsheet::test::GraphicsTest;

const std::filesystem::path kReference =
    std::filesystem::path(POPSHEET_TEST_SOURCE_DIR) / "kit/graphics/reference/scene@2x.png";

// A pixel counts as different when a channel is off by more than this (of 255); anti-aliased edges
// move a little between font library versions, so some are allowed.
constexpr int kChannelTolerance = 24;
constexpr double kDifferingShare = 0.005;

// A tab-like image with a dark rim and a light face, made to be stretched sideways.
std::shared_ptr<Image> makeTab() {
  ImageContext ctx({21, 12}, 2);
  Canvas& c = ctx.canvas();
  c.setFillColor({0.20, 0.25, 0.45, 1});
  c.fillRect({0, 0, 21, 12});
  c.setFillColor({0.55, 0.70, 0.95, 1});
  c.fillRect({2, 2, 17, 8});
  c.setFillColor({0.95, 0.75, 0.20, 1});
  c.fillRect({3, 4, 4, 4});
  c.fillRect({14, 4, 4, 4});
  return ctx.image()->stretchableImageWithLeftCapWidth(10, 0);
}

// A square "bubble": rings of colour, half transparent at the corners.
std::shared_ptr<Image> makeBubble() {
  ImageContext ctx({16, 16}, 2);
  Canvas& c = ctx.canvas();
  c.setFillColor({1, 1, 1, 0.4});
  c.fillRect({0, 0, 16, 16});
  c.setFillColor({0.85, 0.92, 1, 1});
  c.fillRect({2, 2, 12, 12});
  c.setFillColor({0.35, 0.55, 0.80, 1});
  c.fillRect({5, 5, 6, 6});
  c.setFillColor(Color::whiteColor());
  c.fillRect({4, 3, 2, 2});
  return ctx.image();
}

std::shared_ptr<Image> renderScene() {
  auto tab = makeTab();
  auto bubble = makeBubble();
  ImageContext ctx({160, 150}, 2);
  Canvas& c = ctx.canvas();
  c.setFillColor({0.462, 0.608, 0.725, 1});
  c.fillRect({0, 0, 160, 150});

  // A stretched image across the top, and the same image at its own size.
  c.drawImageInRect(tab.get(), {0, 0, 160, 20});
  c.drawImageAtPoint(tab.get(), {2, 128});

  // Images at a point, scaled into a rectangle, and faded.
  c.drawImageAtPoint(bubble.get(), {30, 128});
  c.drawImageInRect(bubble.get(), {50, 124, 24, 24});
  c.drawImageInRect(bubble.get(), {78, 128, 16, 16}, BlendMode::Normal, 0.5);

  // Clipped text in each alignment, the rectangles outlined; the middle one too long for its box.
  Font script = Font::fontWithName("SignPainter-HouseBrush", 14);
  const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right};
  const char* words[] = {"Left", "Centred and far too long", "Right"};
  for (int i = 0; i < 3; ++i) {
    Rect r(4 + i * 52, 24, 48, 20);
    c.setFillColor({1, 1, 1, 0.35});
    c.fillRect(r);
    c.setFillColor(Color::brownColor());
    c.drawTextInRect(words[i], r, script, LineBreakMode::Clip, alignments[i]);
  }

  // Wrapped text in each alignment; the last line does not fit and is dropped.
  Font small = Font::systemFontOfSize(7);
  c.setFillColor(Color::darkGrayColor());
  for (int i = 0; i < 3; ++i) {
    Rect r(4 + i * 52, 48, 48, 40);
    c.save();
    c.setFillColor({1, 1, 1, 0.25});
    c.fillRect(r);
    c.restore();
    c.drawTextInRect("Pop as many bubbles as you can before the horn sounds the end", r, small,
                     LineBreakMode::WordWrap, alignments[i]);
  }

  // A number in the header's font and colour, and a shadowed score as the share picture has it.
  c.setFillColor({1, 0.61, 0, 1});
  c.drawTextAtPoint("45", {8, 94}, Font::fontWithName("DBLCDTempBlack", 22));
  c.save();
  c.setFillColor({0.282, 0.161, 0.039, 1});
  c.setShadow({0, -2}, 3, Color::whiteColor());
  c.drawTextInRect("1234", {60, 92, 96, 30}, Font::boldSystemFontOfSize(22), LineBreakMode::Clip,
                   TextAlignment::Center);
  c.restore();
  return ctx.image();
}

class ScreenshotTest : public GraphicsTest {};

TEST_F(ScreenshotTest, SceneMatchesTheReference) {
  auto actual = renderScene();
  ASSERT_EQ(actual->pixelWidth(), 320);
  ASSERT_EQ(actual->pixelHeight(), 300);

  if (const char* update = std::getenv("POPSHEET_UPDATE_REFERENCE"); update && *update == '1') {
    ASSERT_TRUE(actual->writePNG(kReference));
    GTEST_SKIP() << "wrote " << kReference;
  }
  auto reference = Image::imageWithContentsOfFile(kReference);
  ASSERT_NE(reference, nullptr) << "missing reference " << kReference;
  ASSERT_EQ(reference->pixelWidth(), actual->pixelWidth());
  ASSERT_EQ(reference->pixelHeight(), actual->pixelHeight());

  int differing = 0, worst = 0;
  for (int y = 0; y < actual->pixelHeight(); ++y)
    for (int x = 0; x < actual->pixelWidth(); ++x) {
      Color a = actual->pixelAt(x, y), r = reference->pixelAt(x, y);
      // Compare premultiplied values, so colour under full transparency does not count.
      auto channel = [](double v, double alpha) { return static_cast<int>(std::lround(v * alpha * 255)); };
      int d = std::max({std::abs(channel(a.red, a.alpha) - channel(r.red, r.alpha)),
                        std::abs(channel(a.green, a.alpha) - channel(r.green, r.alpha)),
                        std::abs(channel(a.blue, a.alpha) - channel(r.blue, r.alpha)),
                        std::abs(channel(1, a.alpha) - channel(1, r.alpha))});
      worst = std::max(worst, d);
      if (d > kChannelTolerance) ++differing;
    }
  int allowed = static_cast<int>(kDifferingShare * actual->pixelWidth() * actual->pixelHeight());
  if (differing > allowed) {
    auto out = std::filesystem::current_path() / "kit_graphics_scene_actual.png";
    actual->writePNG(out);
    ADD_FAILURE() << differing << " pixels differ (allowed " << allowed << ", worst channel " << worst
                  << "); the rendering is at " << out;
  }
}

}  // namespace
}  // namespace kit::graphics
