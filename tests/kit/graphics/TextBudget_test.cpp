// The text budget: how much of a text a rectangle can show, the prefixes a canvas lays out, and
// where a prefix may end.

#include "kit/graphics/TextBudget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

namespace TextBudget = kit::graphics::TextBudget;
using kit::graphics::Size;

TEST(TextBudget, ARectangleShowsAtMostItsCharactersAnEighthOfAnEmWide) {
  struct Case {
    const char* what;
    Size size;
    double em;
    bool wrap;
    std::size_t bytes;
  };
  const Case cases[] = {
      // The name field: 200 x 25 at 17 points, one line: ceil(200 / 17 * 8) + 2 = 97 characters.
      {"one line", {200, 25}, 17, false, 97 * 4},
      // The board's name column wraps: floor(40 / 17) + 2 = 4 lines of 97.
      {"wrapped", {200, 40}, 17, true, 4 * 97 * 4},
      {"no area", {0, 0}, 17, true, 2 * 2 * 4},
      {"a font under a point counts as one", {10, 10}, 0, false, (80 + 2) * 4},
      {"negative sizes are none", {-50, -50}, 12, true, 2 * 2 * 4},
      {"a huge rectangle stops at a billion", {1e12, 1e12}, 1, true, 1000000000},
      {"not a number", {std::nan(""), 10}, 12, false, 1000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(TextBudget::maximumBytes(c.size, c.em, c.wrap), c.bytes) << c.what;
}

TEST(TextBudget, PrefixesGrowByDoublingToTheMostAndNeverSplitACharacter) {
  EXPECT_EQ(TextBudget::firstLength(100000), 6250u);
  EXPECT_EQ(TextBudget::firstLength(1000), 256u);
  EXPECT_EQ(TextBudget::firstLength(100), 100u);
  EXPECT_EQ(TextBudget::nextLength(256, 1000), 512u);
  EXPECT_EQ(TextBudget::nextLength(512, 1000), 1000u);
  struct Case {
    std::string text;
    std::size_t bytes;
    std::string prefix;
  };
  const std::string e = "\xC3\xA9", emoji = "\xF0\x9F\x98\x80";
  const Case cases[] = {
      {"abc", 10, "abc"}, {"abc", 2, "ab"}, {"abc", 0, ""},
      {"a" + e, 2, "a"},  // not half of the é
      {"a" + e, 3, "a" + e},
      {emoji + emoji, 7, emoji},
      {emoji, 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextBudget::prefix(c.text, c.bytes), c.prefix) << c.text << " " << c.bytes;
}

TEST(TextBudget, AWrappedRectangleDrawsItsFirstLineAlwaysAndTheOthersThatEndInsideIt) {
  struct Case {
    const char* what;
    double height, lineHeight;
    std::size_t lines;
  };
  const Case cases[] = {
      // The board's competition message: 50 points high, lines of the system font at 11 points (about 12.65).
      {"the board's message", 50, 12.65, 3},
      {"exactly two lines", 40, 20, 2},
      {"a rounding short of two lines still draws both", 40 - 1e-9, 20, 2},
      {"a shade more than one line", 20.5, 20, 1},
      {"lower than one line: the first all the same", 5, 20, 1},
      {"no height", 0, 20, 1},
      {"a negative height", -10, 20, 1},
      {"a line of no height", 40, 0, 1},
      {"not a number", std::nan(""), 20, 1},
      {"thirds that do not divide evenly", 1.0, 1.0 / 3, 3},
      {"without end", INFINITY, 10, TextBudget::kMostLines},
  };
  for (const auto& c : cases) {
    std::size_t lines = TextBudget::linesShown(c.height, c.lineHeight);
    EXPECT_EQ(lines, c.lines) << c.what;
    // The count and the line-by-line rule a canvas that measures each line asks agree.
    if (lines < TextBudget::kMostLines && c.lineHeight > 0) {
      EXPECT_TRUE(TextBudget::showsLine(lines - 1, static_cast<double>(lines) * c.lineHeight, c.height)) << c.what;
      EXPECT_FALSE(TextBudget::showsLine(lines, static_cast<double>(lines + 1) * c.lineHeight, c.height)) << c.what;
    }
  }
}

}  // namespace
