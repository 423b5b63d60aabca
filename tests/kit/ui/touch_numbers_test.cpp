// The numbers touches go by: the lowest free from 1, kept while the contact lasts.

#include "kit/ui/TouchNumbers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using kit::ui::TouchNumbers;

struct Step {
  char what;  // 'b' begins, 'm' is found (moves), 'e' ends, 'c' clears
  std::int64_t contact;
  std::optional<int> number;
};

TEST(TouchNumbers, TakeTheLowestFreeNumberAndKeepItUntilTheContactEnds) {
  const Step steps[] = {
      {'b', 900, 1},             // ids of the platform's own, as large as they come
      {'b', 7, 2},
      {'b', 7, std::nullopt},    // down already: no second touch
      {'m', 900, 1},
      {'e', 900, 1},             // 1 is free again
      {'m', 900, std::nullopt},  // an ended contact moves nothing
      {'e', 900, std::nullopt},
      {'b', 31, 1},              // the lowest free, not the next
      {'b', 32, 3},
      {'e', 7, 2},
      {'b', 33, 2},
      {'c', 0, std::nullopt},    // a focus lost: every contact forgotten
      {'b', 32, 1},
  };
  TouchNumbers numbers;
  int i = 0;
  for (const auto& s : steps) {
    std::optional<int> got;
    switch (s.what) {
      case 'b': got = numbers.begin(s.contact); break;
      case 'm': got = numbers.find(s.contact); break;
      case 'e': got = numbers.end(s.contact); break;
      default: numbers.clear(); break;
    }
    EXPECT_EQ(got, s.number) << "step " << i;
    ++i;
  }
}

}  // namespace
