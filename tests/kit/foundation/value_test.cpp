// A stored value's integer value: the one reading of a stored count or score.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "kit/foundation/Preferences.h"
#include "kit/foundation/Value.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTime.h"

using kit::foundation::integerValue;
using kit::foundation::Value;

namespace {

// Both ends of the 64-bit range, where readings that would overflow are expected to stop instead
// of wrapping.
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();

// Real numbers are cut towards zero, so -120.7 gives -120, and NaN gives 0. A text is read past
// leading white space, then one optional sign, then digits up to the first other character:
// "12abc" gives 12, "0x1A" stops at the x with 0, and "- 5" gives 0 because a space follows the
// sign.
TEST(IntegerValue, NumbersTruncateTextsGiveTheirLeadingIntegerAnythingElseIsZero) {
  struct Case {
    Value value;
    std::int64_t expected;
  };
  const Case cases[] = {
      // Numbers.
      {120, 120},
      {-5, -5},
      {120.7, 120},
      {-120.7, -120},
      {0.999, 0},
      {kHighest, kHighest},
      {kLowest, kLowest},
      {std::uint64_t{18446744073709551615u}, kHighest},
      {1e19, kHighest},
      {-1e19, kLowest},
      {9223372036854775808.0, kHighest},   // 2^63, one past the range
      {-9223372036854775808.0, kLowest},   // -2^63, the lowest value itself
      {std::numeric_limits<double>::infinity(), kHighest},
      {-std::numeric_limits<double>::infinity(), kLowest},
      {std::nan(""), 0},
      // Texts.
      {"201", 201},
      {"12abc", 12},
      {"  \t\n42", 42},
      {"+7", 7},
      {"-7", -7},
      {"120.7", 120},
      {"007", 7},
      {"1e3", 1},
      {"9223372036854775807", kHighest},
      {"9223372036854775808", kHighest},
      {"99999999999999999999999", kHighest},
      {"-9223372036854775808", kLowest},
      {"-9223372036854775809", kLowest},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"0x1A", 0},
      {"\xff" "12", 0},
      // Anything else.
      {nullptr, 0},
      {true, 0},
      {false, 0},
      {Value::array({5}), 0},
      {Value({{"a", 5}}), 0},
  };
  for (const auto& c : cases) {
    // One case holds a byte that is not UTF-8, on which dump() throws by default; the replace
    // handler keeps the trace from ending the test.
    SCOPED_TRACE(c.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    EXPECT_EQ(integerValue(c.value), c.expected);
  }
}

// The same conversion applies when values come back by key, and a key that was not stored reads as
// 0.
TEST(IntegerValue, PreferencesReadAStoredCountThroughIt) {
  popsheet::test::VirtualTime time;
  popsheet::test::TempDir dir;
  kit::foundation::Preferences prefs(dir.path() / "preferences.json");
  prefs.setObject(120.7, "real");
  prefs.setObject("201", "text");
  prefs.setObject(true, "flag");
  // A double cannot hold 2^63 - 1 exactly, so this value also shows that integers are not passed
  // through one.
  prefs.setInteger(kHighest, "huge");
  EXPECT_EQ(prefs.integerValueForKey("real"), 120);
  EXPECT_EQ(prefs.integerValueForKey("text"), 201);
  EXPECT_EQ(prefs.integerValueForKey("flag"), 0);
  EXPECT_EQ(prefs.integerValueForKey("huge"), kHighest);
  EXPECT_EQ(prefs.integerValueForKey("missing"), 0);
}

}  // namespace
