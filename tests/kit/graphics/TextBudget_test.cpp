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

}  // namespace
