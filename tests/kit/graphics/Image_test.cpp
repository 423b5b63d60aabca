/*
 * Checks how images are found, decoded and drawn: the choice of file for a screen scale, the
 * handling of missing or damaged files, the PNG round trip, and stretching with caps. The fixture
 * gives the lookup tests an empty bundle folder, and they write solid images into it whose colour
 * or scale tells which file was picked. A lookup depends on the global screen scale, so a test
 * sets that before asking for an image. The stretching tests draw banded images and sample pixels
 * near the seams, once at scale 1 and once at scale 2.
 */
#include "kit/graphics/Image.h"

#include <gtest/gtest.h>

#include "kit/foundation/Log.h"
#include "kit/graphics/ImageContext.h"
#include "kit/graphics/Screen.h"
#include "tests/kit/graphics/GraphicsFixture.h"

namespace kit::graphics {
namespace {

using popsheet::test::colorNear;
using popsheet::test::GraphicsTest;

const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kBlue{0, 0, 1, 1};

// Gives the shared fixture a name of its own for these tests; the bundle folder, cache and screen
// scale are still handled there.
class ImageLookupTest : public GraphicsTest {};

TEST_F(ImageLookupTest, DoubleScaleScreensPreferTheAt2xFile) {
  // Both files measure 10 x 8 points but differ in pixels and colour, so the colour read back
  // shows which one was loaded.
  writeSolidImage("Ball.png", 10, 8, 1, kRed);
  writeSolidImage("Ball@2x.png", 10, 8, 2, kBlue);
  struct Case {
    double screen;
    std::string name;
    double scale;
    Color color;
  } cases[] = {{2, "Ball.png", 2, kBlue}, {2, "Ball", 2, kBlue}, {1, "Ball.png", 1, kRed}, {1, "Ball", 1, kRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " at screen scale " + std::to_string(c.screen));
    // The scale has to be set before the lookup, because it decides which file the same name leads
    // to.
    setScreenScale(c.screen);
    auto image = Image::imageNamed(c.name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_EQ(image->size(), (Size{10, 8}));  // the same size in points either way
    EXPECT_EQ(image->pixelWidth(), 10 * c.scale);
    EXPECT_TRUE(colorNear(image->pixelAt(0, 0), c.color));
    // Comparing pointers shows that the second lookup did not decode the file again.
    EXPECT_EQ(Image::imageNamed(c.name), image) << "looked up again: the cached image";
  }
}

// The image keeps the scale of the file that was found, not that of the screen, so its size in
// points stays 6 x 6 either way.
TEST_F(ImageLookupTest, FallsBackToTheOtherScaleWhenOnlyOneFileExists) {
  writeSolidImage("OnlyPlain.png", 6, 6, 1, kRed);
  writeSolidImage("OnlyDouble@2x.png", 6, 6, 2, kGreen);
  setScreenScale(2);
  auto plain = Image::imageNamed("OnlyPlain.png");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->scale(), 1);
  setScreenScale(1);
  auto twice = Image::imageNamed("OnlyDouble.png");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->scale(), 2);
  EXPECT_EQ(twice->size(), (Size{6, 6}));
}

// A window drawn at its real pixel scale: above 2 the @3x file, at odd scales the next file up.
TEST_F(ImageLookupTest, ScalesAboveTwoPreferTheAt3xFileAndOddScalesPickByTier) {
  writeSolidImage("Tri.png", 4, 4, 1, kRed);
  writeSolidImage("Tri@2x.png", 4, 4, 2, kGreen);
  writeSolidImage("Tri@3x.png", 4, 4, 3, kBlue);
  writeSolidImage("NoThree.png", 4, 4, 1, kRed);
  writeSolidImage("NoThree@2x.png", 4, 4, 2, kGreen);
  writeSolidImage("OnlyThree@3x.png", 4, 4, 3, kBlue);
  struct Case {
    double screen;
    const char* name;
    double scale;
  } cases[] = {{1.5, "Tri", 1}, {2.0, "Tri", 2}, {2.5, "Tri", 3}, {3.75, "Tri", 3}, {2.5, "NoThree", 2},
               {1.0, "OnlyThree", 3}, {2.0, "OnlyThree", 3}};
  // In these rows 1.5 takes the plain file, 2.0 the @2x file, and 2.5 and 3.75 the @3x file. Where
  // the wanted file does not exist another one is used: NoThree at 2.5 falls to @2x, and OnlyThree
  // serves @3x even at scale 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at screen scale " + std::to_string(c.screen));
    setScreenScale(c.screen);
    auto image = Image::imageNamed(c.name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_EQ(image->size(), (Size{4, 4}));
  }
  // Loading by path takes the scale from the @3x suffix in the file name, without regard to the
  // screen.
  EXPECT_EQ(Image::imageWithContentsOfFile(bundleDir() / "Tri@3x.png")->scale(), 3);

  // An image held from before the window changed its scale is drawn from the file picked now.
  setScreenScale(2);
  auto held = Image::imageNamed("Tri");
  auto stretchable = held->stretchableImageWithLeftCapWidth(1, 1);
  auto decoded = Image::imageWithContentsOfFile(bundleDir() / "Tri@2x.png");
  // When the held image is still the best choice, the same object comes back, so callers may
  // compare pointers to see whether anything changed.
  EXPECT_EQ(Image::forScreenScale(held), held) << "still the right file";
  setScreenScale(2.5);
  EXPECT_EQ(Image::forScreenScale(held)->scale(), 3);
  EXPECT_EQ(Image::forScreenScale(held)->size(), (Size{4, 4}));
  EXPECT_EQ(Image::forScreenScale(stretchable)->scale(), 3);
  // The cap is in points, so it carries over unchanged to the image with more pixels.
  EXPECT_EQ(Image::forScreenScale(stretchable)->leftCapWidth(), 1);
  EXPECT_EQ(Image::forScreenScale(decoded), decoded) << "not the bundle's: kept";
  auto noThree = Image::imageNamed("NoThree");  // at 2.5 its best is the @2x file
  EXPECT_EQ(Image::forScreenScale(noThree), noThree);
  EXPECT_EQ(Image::forScreenScale(nullptr), nullptr);
}

// A failed lookup is remembered as well: the second call gives null again without another log
// line, so a missing image that is asked for repeatedly does not flood the log.
TEST_F(ImageLookupTest, MissingImageIsNullAndLoggedOnce) {
  foundation::LogCapture log;
  EXPECT_EQ(Image::imageNamed("NoSuchImage.png"), nullptr);
  EXPECT_EQ(Image::imageNamed("NoSuchImage.png"), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.count("Could not load the image 'NoSuchImage.png'"), 1u);

  // Drawing what is not there draws nothing.
  ImageContext ctx({10, 10}, 1);
  ctx.canvas().drawImageInRect(nullptr, {0, 0, 10, 10});
  ctx.canvas().drawImageAtPoint(nullptr, {0, 0});
  EXPECT_EQ(ctx.image()->pixelAt(5, 5).alpha, 0);
}

// Bad bytes must give null by path, from memory and by name alike, so callers have one result to
// check.
TEST_F(ImageLookupTest, UndecodableFilesGiveNullWithoutCrashing) {
  writeSolidImage("Good.png", 4, 4, 1, kRed);
  std::string good;
  {
    auto bytes = Image::imageWithContentsOfFile(bundleDir() / "Good.png")->pngData();
    good.assign(bytes.begin(), bytes.end());
  }
  // The damage is made from a real PNG. Its first 8 bytes are only the signature. The corrupt case
  // keeps the first 40 bytes, which include the whole header chunk, and then inserts 200 junk
  // bytes, so the dimensions can still be read but the data after them cannot.
  struct Case {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"Empty.png", ""},
      {"Text.png", "this is not a picture at all"},
      {"Header.png", good.substr(0, 8)},
      {"Truncated.png", good.substr(0, good.size() / 2)},
      {"Corrupt.png", good.substr(0, 40) + std::string(200, '\x7f') + good.substr(40)},
  };
  foundation::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(c.file, c.bytes);
    EXPECT_EQ(Image::imageWithContentsOfFile(bundleDir() / c.file), nullptr);
    EXPECT_EQ(Image::imageWithData(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end())), nullptr);
    EXPECT_EQ(Image::imageNamed(c.file), nullptr);
  }
  EXPECT_EQ(Image::imageWithContentsOfFile(bundleDir() / "Missing.png"), nullptr);
  EXPECT_TRUE(log.contains("Could not read the image file " + (bundleDir() / "Missing.png").string()));
}

// The fill covers 1.5 of 3 points, so pixels 0 to 2 are coloured and 3 to 5 are clear. A
// half-transparent colour also shows up a mix-up of premultiplied and straight alpha: 0.2 would
// come back as 0.1 or 0.4.
TEST_F(ImageLookupTest, PngDataRoundTripsPixelsAndScale) {
  ImageContext ctx({3, 2}, 2);
  ctx.canvas().setFillColor({0.2, 0.4, 0.6, 0.5});
  ctx.canvas().fillRect({0, 0, 1.5, 2});
  auto image = ctx.image();
  // The scale is passed in along with the bytes; with 2, the 6 x 4 pixels become 3 x 2 points
  // again.
  auto copy = Image::imageWithData(image->pngData(), 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->size(), (Size{3, 2}));
  EXPECT_TRUE(colorNear(copy->pixelAt(0, 0), {0.2, 0.4, 0.6, 0.5}));
  EXPECT_EQ(copy->pixelAt(5, 0).alpha, 0);
  // Reading outside the image gives the clear colour.
  EXPECT_EQ(copy->pixelAt(-1, 0), Color::clearColor());
  foundation::LogCapture log;
  EXPECT_FALSE(image->writePNG(bundleDir() / "no-such-folder" / "x.png"));
}

// An image of three bands across (caps and a one-point middle), drawn into a wider rectangle.
class StretchableImageTest : public GraphicsTest, public testing::WithParamInterface<double> {
 protected:
  // LEFT points red, one point green, RIGHT points blue, HEIGHT points tall, at the parameter's scale.
  std::shared_ptr<Image> bands(int left, int right, int height) {
    // The image is one point wider than its two caps together, and that single green point is the
    // part meant to stretch.
    double s = GetParam();
    ImageContext ctx({double(left + 1 + right), double(height)}, s);
    auto& c = ctx.canvas();
    c.setFillColor(kRed);
    c.fillRect({0, 0, double(left), double(height)});
    c.setFillColor(kGreen);
    c.fillRect({double(left), 0, 1, double(height)});
    c.setFillColor(kBlue);
    c.fillRect({double(left + 1), 0, double(right), double(height)});
    return ctx.image();
  }
};

TEST_P(StretchableImageTest, CapsKeepTheirWidthAndTheMiddleStretches) {
  double s = GetParam();
  auto stretchy = bands(4, 4, 5)->stretchableImageWithLeftCapWidth(4, 0);
  EXPECT_EQ(stretchy->leftCapWidth(), 4);
  ImageContext ctx({40, 10}, s);
  ctx.canvas().drawImageInRect(stretchy.get(), {0, 0, 40, 10});
  auto out = ctx.image();
  auto at = [&](double xPoints, double yPoints) {
    return out->pixelAt(static_cast<int>(xPoints * s), static_cast<int>(yPoints * s));
  };
  for (double x : {0.0, 3.5}) EXPECT_TRUE(colorNear(at(x, 5), kRed)) << "left cap at " << x;
  for (double x : {4.5, 20.0, 35.4}) EXPECT_TRUE(colorNear(at(x, 5), kGreen)) << "middle at " << x;
  for (double x : {36.5, 39.9}) EXPECT_TRUE(colorNear(at(x, 5), kBlue)) << "right cap at " << x;
  // A zero top cap scales vertically: the whole height is filled.
  EXPECT_TRUE(colorNear(at(20, 0), kGreen));
  EXPECT_TRUE(colorNear(at(20, 9.9), kGreen));

  // The same image without caps just scales: the red band grows to 4/9 of the width (20 of 45).
  auto plain = bands(4, 4, 5);
  ImageContext plainCtx({45, 10}, s);
  plainCtx.canvas().drawImageInRect(plain.get(), {0, 0, 45, 10});
  // With caps the red would end at 4 points, so red at 14 proves that the whole image was scaled.
  EXPECT_TRUE(colorNear(plainCtx.image()->pixelAt(static_cast<int>(14 * s), 5), kRed));
}

TEST_P(StretchableImageTest, TopCapKeepsTheTopAndBottomRows) {
  double s = GetParam();
  // Bands across the height: turned by drawing a tall image of rows.
  ImageContext src({5, 9}, s);
  src.canvas().setFillColor(kRed);
  src.canvas().fillRect({0, 0, 5, 4});
  src.canvas().setFillColor(kGreen);
  src.canvas().fillRect({0, 4, 5, 1});
  src.canvas().setFillColor(kBlue);
  src.canvas().fillRect({0, 5, 5, 4});
  // The same rule turned upright: a top cap of 4 out of 9 rows leaves 4 for the bottom. In a
  // height of 30 the green middle runs from 4 to 26.
  auto stretchy = src.image()->stretchableImageWithLeftCapWidth(0, 4);
  ImageContext ctx({10, 30}, s);
  ctx.canvas().drawImageInRect(stretchy.get(), {0, 0, 10, 30});
  auto out = ctx.image();
  auto at = [&](double y) { return out->pixelAt(static_cast<int>(5 * s), static_cast<int>(y * s)); };
  EXPECT_TRUE(colorNear(at(3.5), kRed));
  EXPECT_TRUE(colorNear(at(4.5), kGreen));
  EXPECT_TRUE(colorNear(at(25.4), kGreen));
  EXPECT_TRUE(colorNear(at(26.5), kBlue));
}

// The caps need 8 points but only 4 are available. Both must still be visible, so the first column
// is red and the last one blue.
TEST_P(StretchableImageTest, NarrowerThanItsCapsShrinksTheCaps) {
  double s = GetParam();
  auto stretchy = bands(4, 4, 5)->stretchableImageWithLeftCapWidth(4, 0);
  ImageContext ctx({4, 5}, s);
  ctx.canvas().drawImageInRect(stretchy.get(), {0, 0, 4, 5});
  auto out = ctx.image();
  EXPECT_TRUE(colorNear(out->pixelAt(0, 2), kRed));
  EXPECT_TRUE(colorNear(out->pixelAt(out->pixelWidth() - 1, 2), kBlue));
}

// Running at both scales catches caps measured in pixels where points are meant; at scale 1 the
// two are equal and such a mistake would not show.
INSTANTIATE_TEST_SUITE_P(Scales, StretchableImageTest, testing::Values(1.0, 2.0));

}  // namespace
}  // namespace kit::graphics
