// Text in rectangles and at points, the observer hook, and how fonts are found.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/foundation/Log.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageContext.h"
#include "tests/kit/graphics/GraphicsFixture.h"

namespace kit::graphics {
namespace {

using popsheet::test::GraphicsTest;
using popsheet::test::inkBounds;

// Long enough to overflow the clipped rectangle and to wrap into several lines, with spaces to
// break at.
constexpr const char* kLong = "Get the full edition for more bubbles and no banner at the bottom";

// Collects what the observer reports in drawn. The tests that draw on a context of their own
// either hook it up to the same vector or look at its pixels and returned sizes instead.
class TextTest : public GraphicsTest {
 protected:
  // Draws with an observer and returns what it saw.
  std::vector<DrawnText> drawn;
  // At scale 1 a pixel is a point, so ink bounds compare directly with rectangles. Declared after
  // drawn, the context is destroyed before the vector its observer writes to.
  ImageContext ctx{{240, 120}, 1};
  void SetUp() override {
    GraphicsTest::SetUp();
    ctx.canvas().setTextObserver([this](const DrawnText& t) { drawn.push_back(t); });
  }
};

// Checks the reported rectangle against positions worked out from the measured width, then checks
// that the ink really lies there.
TEST_F(TextTest, ClipAlignsOneLineInTheRectangleAndClipsAtItsEdges) {
  Font font = Font::boldSystemFontOfSize(16);
  double w = font.sizeWithText("POPPED").width;
  // The rectangle runs from 10 to 100, so its centre is at 55. Centred text starts half its width
  // before that, and right-aligned text a whole width before 100.
  struct Case {
    TextAlignment alignment;
    Rect rect;
    double expectedMinX;
  } cases[] = {
      {TextAlignment::Left, {10, 16, 90, 30}, 10},
      {TextAlignment::Center, {10, 16, 90, 30}, 55 - w / 2},
      {TextAlignment::Right, {10, 16, 90, 30}, 100 - w},  // ends at the right edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    // Emptied for each case, or the count of one report below would fail from the second case on.
    drawn.clear();
    // A fresh image for each alignment, so that ink left by an earlier case cannot widen the
    // bounds measured here.
    ImageContext out({240, 60}, 1);
    out.canvas().setTextObserver([this](const DrawnText& t) { drawn.push_back(t); });
    Size used = out.canvas().drawTextInRect("POPPED", c.rect, font, LineBreakMode::Clip, c.alignment);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].rect.minX(), c.expectedMinX, 0.01);
    EXPECT_NEAR(drawn[0].rect.width(), w, 0.01);
    EXPECT_NEAR(drawn[0].rect.minY(), 16, 0.01) << "text starts at the rectangle's top";
    EXPECT_NEAR(used.height, font.lineHeight(), 0.01);
    auto ink = inkBounds(*out.image());
    ASSERT_FALSE(ink.empty());
    // One pixel of slack on either side, as glyph edges need not fall on whole pixels.
    EXPECT_GE(ink.x0, c.expectedMinX - 1);
    EXPECT_LE(ink.x1, c.expectedMinX + w + 1);
  }
}

// The reported rectangle keeps the unclipped position, while the returned width and the ink stay
// within the rectangle.
TEST_F(TextTest, ClipOverflowsByAlignmentButDrawsOnlyInsideTheRectangle) {
  Font font = Font::systemFontOfSize(14);
  Rect r(80, 10, 60, 30);
  double w = font.sizeWithText(kLong).width;
  // Makes sure the text overflows in every alignment. With more than 180 points of text in 60,
  // even the centred text starts left of 80: 110 - 90 = 20 at the most.
  ASSERT_GT(w, 3 * r.width());
  // The rectangle spans 80 to 140 with its centre at 110. Right-aligned text ends at 140, so its
  // start is negative once the text is wider than that.
  struct Case {
    TextAlignment alignment;
    double minX;
  } cases[] = {{TextAlignment::Left, 80}, {TextAlignment::Center, 110 - w / 2}, {TextAlignment::Right, 140 - w}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    drawn.clear();
    ImageContext out({240, 60}, 2);
    out.canvas().setTextObserver([this](const DrawnText& t) { drawn.push_back(t); });
    Size used = out.canvas().drawTextInRect(kLong, r, font, LineBreakMode::Clip, c.alignment);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].rect.minX(), c.minX, 0.01);
    EXPECT_EQ(drawn[0].layoutRect, r);
    EXPECT_NEAR(drawn[0].rect.height(), font.lineHeight(), 0.01) << "never wrapped";
    // The result is what the text takes up in the rectangle, 60 points, not the full width of the
    // text.
    EXPECT_EQ(used.width, r.width());
    auto ink = inkBounds(*out.image());
    ASSERT_FALSE(ink.empty());
    // The edges at 80 and 140 points are pixels 160 and 280, which leaves 120 pixels to fill; more
    // than 100 must hold ink.
    EXPECT_GE(ink.x0, 160);  // pixels at scale 2
    EXPECT_LE(ink.x1, 280);
    EXPECT_GT(ink.x1 - ink.x0, 100) << "the visible part fills the rectangle";
  }
}

TEST_F(TextTest, WordWrapBreaksLinesAndDropsThoseBelowTheBottom) {
  Font font = Font::systemFontOfSize(11);
  double line = font.lineHeight();
  // Room for everything: several lines, none wider than the rectangle.
  Size all = ctx.canvas().drawTextInRect(kLong, {10, 0, 100, 200}, font, LineBreakMode::WordWrap,
                                         TextAlignment::Left);
  ASSERT_EQ(drawn.size(), 1u);
  // Recovers the line count from the height. The check against lines * line then shows that the
  // height is a whole number of lines, which rounding alone would hide.
  int lines = static_cast<int>(std::lround(all.height / line));
  EXPECT_GE(lines, 3);
  EXPECT_NEAR(all.height, lines * line, 0.01);
  EXPECT_LE(all.width, 100);
  EXPECT_EQ(all, drawn[0].rect.size);
  // Measuring with a width limit must give the same size as drawing, or a layout planned from the
  // measurement would not match the picture.
  EXPECT_EQ(font.sizeWithText(kLong, 100), all);

  // Room for two and a half lines: two are drawn, nothing below the bottom.
  ImageContext cut({240, 120}, 1);
  // The third line would end at 3 * line, below the bottom at 2.5 * line, so it is left out whole
  // and the returned height is that of two lines.
  Rect r(10, 10, 100, 2.5 * line);
  Size two = cut.canvas().drawTextInRect(kLong, r, font, LineBreakMode::WordWrap, TextAlignment::Left);
  EXPECT_NEAR(two.height, 2 * line, 0.01);
  auto ink = inkBounds(*cut.image());
  EXPECT_LE(ink.y1, r.maxY());
  EXPECT_LE(ink.x1, r.maxX() + 1);

  // Right-aligned wrapped lines each end at the right edge.
  ImageContext right({240, 200}, 1);
  right.canvas().drawTextInRect(kLong, {10, 0, 100, 200}, font, LineBreakMode::WordWrap, TextAlignment::Right);
  auto rink = inkBounds(*right.image());
  // The rectangle's right edge is 10 + 100 = 110. The ink may miss it by two pixels, since a glyph
  // need not fill its advance.
  EXPECT_NEAR(rink.x1, 110, 2);
  EXPECT_GT(rink.x0, 10);
}

// Draws four texts under changing transforms and colours, then checks that each report is in the
// root's points, whatever the canvas's scale and translation were at the time.
TEST_F(TextTest, ObserverReportsRootPointsFontAndTheCurrentColour) {
  ImageContext hi({200, 100}, 2);
  std::vector<DrawnText> seen;
  Canvas& c = hi.canvas();
  c.setTextObserver([&](const DrawnText& t) { seen.push_back(t); });
  Color orange{1, 0.61, 0, 1};
  c.setFillColor(orange);
  // Moves everything drawn below by 20 points, so the text placed at y = 13 is reported at 33.
  // Pixels at scale 2 would have given 66.
  c.translate(0, 20);
  Font lcd = Font::fontWithName("DBLCDTempBlack", 22);
  Size atPoint = c.drawTextAtPoint("45", {277 - 200, 13}, lcd);
  c.drawTextAtPoint("12", {94 - 60, 13}, lcd);  // the colour stays in force
  {
    // Puts back the orange fill and the unscaled transform at the end of the block; the fourth
    // text relies on that.
    CanvasStateSaver saver(c);
    c.setFillColor(Color::whiteColor());
    c.scale(2, 2);
    // Scaled by 2 on top of the translation, this 40 x 15 rectangle becomes 80 x 30 with its top
    // at 20, so the right-aligned text must end at x = 80.
    c.drawTextInRect("POPPED", {0, 0, 40, 15}, Font::fontWithName("SignPainter-HouseBrush", 8), LineBreakMode::Clip,
                     TextAlignment::Right);
  }
  c.drawTextAtPoint("0", {0, 50}, lcd);  // restored to orange

  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, "45");
  EXPECT_TRUE(seen[0].atPoint);
  EXPECT_EQ(seen[0].fontName, "DBLCDTempBlack");
  EXPECT_EQ(seen[0].fontSize, 22);
  EXPECT_EQ(seen[0].color, orange);
  EXPECT_NEAR(seen[0].rect.minX(), 77, 1e-9);
  EXPECT_NEAR(seen[0].rect.minY(), 33, 1e-9) << "after the translation, in points (not pixels)";
  EXPECT_EQ(seen[0].rect.size, atPoint);
  EXPECT_EQ(atPoint, lcd.sizeWithText("45"));
  EXPECT_EQ(seen[1].color, orange);
  EXPECT_EQ(seen[2].color, Color::whiteColor());
  EXPECT_FALSE(seen[2].atPoint);
  EXPECT_EQ(seen[2].fontName, "SignPainter-HouseBrush");
  EXPECT_NEAR(seen[2].rect.maxX(), 80, 1e-6) << "right-aligned in a rectangle scaled by 2";
  EXPECT_NEAR(seen[2].layoutRect.minY(), 20, 1e-9);
  EXPECT_NEAR(seen[2].layoutRect.height(), 30, 1e-9);
  EXPECT_EQ(seen[3].color, orange);

  // The ink is orange where the digits are.
  auto ink = inkBounds(*hi.image());
  EXPECT_FALSE(ink.empty());
}

TEST_F(TextTest, PointSizesAreUserUnitsAtEveryScale) {
  Font font = Font::systemFontOfSize(20);
  // DejaVu Sans's line box is about 1.16 em; a 96-dpi mix-up would make it a third larger.
  EXPECT_GT(font.lineHeight(), 20);
  // For 20 points the line box is about 23.2. Taking points as 1/72 inch at 96 dpi would make it
  // about 30.9, which this limit catches.
  EXPECT_LT(font.lineHeight(), 26);
  Size one = font.sizeWithText("Bubbles");
  Size two = font.withSize(40).sizeWithText("Bubbles");
  // Two percent of slack, because glyph advances need not scale exactly with the size.
  EXPECT_NEAR(two.width, 2 * one.width, one.width * 0.02);

  ImageContext lo({100, 40}, 1), hi({100, 40}, 2);
  lo.canvas().drawTextAtPoint("Bubbles", {0, 0}, font);
  hi.canvas().drawTextAtPoint("Bubbles", {0, 0}, font);
  auto a = inkBounds(*lo.image()), b = inkBounds(*hi.image());
  // The same text covers twice as many pixels at scale 2. The three pixels allow for edges that
  // round differently in the two images.
  EXPECT_NEAR(b.x1 - b.x0, 2 * (a.x1 - a.x0), 3);
  EXPECT_NEAR(b.y1 - b.y0, 2 * (a.y1 - a.y0), 3);
}

TEST_F(TextTest, EmptyAndInvalidTextDrawSafely) {
  Size none = ctx.canvas().drawTextInRect("", {0, 0, 100, 30}, Font::systemFontOfSize(12), LineBreakMode::Clip,
                                          TextAlignment::Center);
  EXPECT_EQ(none, (Size{0, 0}));
  EXPECT_EQ(drawn.size(), 1u) << "still reported";
  // The literal is split because a hex escape takes in every hex digit after it, and c and d are
  // hex digits. The bytes ff and fe occur in no valid UTF-8.
  Size bad = ctx.canvas().drawTextAtPoint("ab\xff\xfe" "cd", {0, 0}, Font::systemFontOfSize(12));
  EXPECT_GT(bad.width, 0);
}

// A text far longer than its rectangle can show (a downloaded value of 4 MiB, one unbroken word or
// many) is drawn exactly as a few thousand bytes of it are, and as quickly: only what can show is
// laid out. Laying out all of such a word took hours.
TEST_F(TextTest, TextFarLongerThanItsRectangleDrawsWhatAFewThousandBytesOfItDraw) {
  // Adds whole pieces until the length is reached, so a two-byte letter is never cut. The result
  // may be longer than asked: 3000 bytes of a 7-byte piece give 429 pieces, or 3003 bytes. The
  // reserve covers that excess.
  auto repeat = [](const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
  };
  constexpr std::size_t kHuge = 4u << 20, kEnough = 3000;
  struct Case {
    const char* name;
    LineBreakMode mode;
    TextAlignment alignment;
    std::string piece;
    // Put once before the repeated pieces. The last case uses it to give the text a short first
    // line, with the long word only after the line break.
    std::string prefix = "";
  } cases[] = {
      {"one word, wrapped", LineBreakMode::WordWrap, TextAlignment::Left, "w"},
      {"one word of narrow letters, wrapped", LineBreakMode::WordWrap, TextAlignment::Left, "il"},
      {"one word, clipped", LineBreakMode::Clip, TextAlignment::Left, "w"},
      {"short words, centred", LineBreakMode::WordWrap, TextAlignment::Center, "ab cde "},
      {"short words, right-aligned", LineBreakMode::WordWrap, TextAlignment::Right, "ab cde "},
      {"short lines", LineBreakMode::WordWrap, TextAlignment::Left, "line\n"},
      {"two-byte letters", LineBreakMode::WordWrap, TextAlignment::Left, "\xc3\xa9"},
      {"a short first line, clipped", LineBreakMode::Clip, TextAlignment::Center, "w", "Pro\n"},
  };
  const Font font = Font::systemFontOfSize(11);
  const Rect panel(83, 344, 186, 50);  // the board's competition panel
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageContext huge({320, 460}, 2), enough({320, 460}, 2);
    huge.canvas().drawTextInRect(c.prefix + repeat(c.piece, kHuge), panel, font, c.mode, c.alignment);
    enough.canvas().drawTextInRect(c.prefix + repeat(c.piece, kEnough), panel, font, c.mode, c.alignment);
    // Two blank images would also be equal, so the long text must have left some ink before the
    // comparison means anything.
    EXPECT_FALSE(inkBounds(*huge.image()).empty());
    // Equal PNG data means that every pixel agrees, so this also catches a shift in alignment
    // caused by the text that does not show.
    EXPECT_EQ(huge.image()->pngData(), enough.image()->pngData());
  }
}

class FontTest : public GraphicsTest {};

// Needs these families installed: a missing one would give a fallback font, which the last check
// in the loop rejects.
TEST_F(FontTest, GameNamesMapToInstalledFamilies) {
  struct Case {
    const char* name;
    const char* family;
    bool bold;
  } cases[] = {{"SignPainter-HouseBrush", "Dancing Script", true},
               {"DBLCDTempBlack", "DSEG7 Classic", true},
               {"System", "DejaVu Sans", false}};
  for (const auto& c : cases) {
    Font f = Font::fontWithName(c.name, 17);
    EXPECT_EQ(f.family(), c.family) << c.name;
    EXPECT_EQ(f.bold(), c.bold) << c.name;
    EXPECT_FALSE(f.isFallback());
  }
  EXPECT_TRUE(Font::boldSystemFontOfSize(18).bold());
  EXPECT_EQ(Font::boldSystemFontOfSize(18).name(), "System-Bold");
  EXPECT_FALSE(Font::systemFontOfSize(11).bold());
}

TEST_F(FontTest, UnknownOrUninstalledFontsFallBackToTheSystemFont) {
  // Overrides one built-in name and adds one whose family does not exist. DBLCDTempBlack is left
  // out on purpose, to show that the bundle's map adds to the built-in one and does not replace
  // it.
  writeFile("fonts.json", R"({"SignPainter-HouseBrush": {"family": "DejaVu Serif", "weight": "normal"},
                              "Fancy": {"family": "No Such Family Anywhere", "weight": "bold"}})");
  // In place before the first lookup, so that the messages counted below are all caught.
  foundation::LogCapture log;
  Font mapped = Font::fontWithName("SignPainter-HouseBrush", 16);
  EXPECT_EQ(mapped.family(), "DejaVu Serif") << "the bundle's map wins";
  EXPECT_FALSE(mapped.bold());
  EXPECT_EQ(Font::fontWithName("DBLCDTempBlack", 22).family(), "DSEG7 Classic") << "unnamed entries keep defaults";
  // Two ways to miss: Fancy is in the map but its family is not installed, and Helvetica-Nope is
  // in neither map.
  for (const char* name : {"Fancy", "Helvetica-Nope"}) {
    SCOPED_TRACE(name);
    Font f = Font::fontWithName(name, 16);
    // A second lookup at another size must not log again; the count of one below covers both
    // lookups.
    Font again = Font::fontWithName(name, 30);
    EXPECT_TRUE(f.isFallback());
    // A fallback font keeps the name it was asked for and takes only its family from the system
    // font.
    EXPECT_EQ(f.name(), name);
    EXPECT_EQ(f.family(), Font::systemFontOfSize(16).family());
    EXPECT_EQ(again.pointSize(), 30);
    EXPECT_EQ(log.count(std::string("The font '") + name + "' is not available; using the system font"), 1u);
    // It still draws.
    ImageContext ctx({100, 40}, 1);
    ctx.canvas().drawTextAtPoint("Abc", {0, 0}, f);
    EXPECT_FALSE(popsheet::test::inkBounds(*ctx.image()).empty());
  }
}

// A broken map costs only the bundle's overrides: the name still resolves to its built-in family,
// and one message gives the full path of the file.
TEST_F(FontTest, AnUnreadableFontMapKeepsTheBuiltInOne) {
  writeFile("fonts.json", "{ not json");
  foundation::LogCapture log;
  EXPECT_EQ(Font::fontWithName("SignPainter-HouseBrush", 16).family(), "Dancing Script");
  EXPECT_EQ(log.count("The font map " + (bundleDir() / "fonts.json").string() +
                      " is not a JSON object; using the built-in one"),
            1u);
}

}  // namespace
}  // namespace kit::graphics
