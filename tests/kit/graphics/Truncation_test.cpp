// A line too long for its width ends in an ellipsis, cut between characters.

#include "kit/graphics/Truncation.h"

#include <gtest/gtest.h>

namespace {

// One unit a character (the ellipsis too), whatever its bytes.
double characters(std::string_view text) {
  double n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(Truncation, TailTruncatedLinesEndInAnEllipsis) {
  struct Case {
    const char* what;
    const char* text;
    double width;
    const char* shown;
  };
  const Case cases[] = {
      {"fits: whole", "https://example.org/app", 23, "https://example.org/app"},
      {"one too many", "https://example.org/app", 22, "https://example.org/a\u2026"},
      {"much too long", "https://example.org/app", 6, "https\u2026"},
      {"cut between characters, never inside one", "caf\u00e9 cr\u00e8me", 5, "caf\u00e9\u2026"},
      {"room for the ellipsis only", "abc", 1, "\u2026"},
      {"no room at all", "abc", 0, "\u2026"},
      {"empty", "", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit::graphics::tailTruncated(c.text, c.width, characters), c.shown) << c.what;
  }
}

}  // namespace
