// The end of round's achievement rules, as a table: lifetime totals at and around each threshold,
// the double pops, and the stored best against the final score.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flow/AchievementCriteria.h"

namespace {

using popsheet::AchievementCriteria;
using popsheet::AchievementReport;

// Each row holds the four inputs of one finished round and the reports they must yield. The test
// passes the inputs to reportsForRound, which needs no running app or stored preferences here, and
// compares the result with the row entry by entry. Reports must therefore match in number and
// order as well as in content.
struct Case {
  const char* what;
  // Already includes the round just ended: a first round of 120 pops has total 120, and 120 / 5
  // gives .casual 24. Percentages are not capped at 100, and .serious (total / 50) and .addicted
  // (total / 500) start only above 500 and 5000.
  long long total;
  int doubleCount;
  // Empty means no best to compare with, so even a score of 500 earns neither .consistent nor
  // .achiever. A best must exceed 200 to count: with 201, a score of 201 gives .consistent, 221
  // nothing and 222 .achiever.
  std::optional<long long> storedBest;
  long long finalScore;
  std::vector<AchievementReport> expected;
};

TEST(AchievementCriteria, ReportsFollowTheThresholdsInOrder) {
  const Case cases[] = {
      {"a first round of 120 pops", 120, 0, std::nullopt, 120, {{".casual", 24, true}}},
      {"a total of exactly 500", 500, 0, std::nullopt, 0, {{".casual", 100, true}}},
      {"a total of 501", 501, 0, std::nullopt, 0, {{".casual", 100.2f, true}, {".serious", 10.02f, true}}},
      {"a total of exactly 5000", 5000, 0, std::nullopt, 0, {{".casual", 1000, true}, {".serious", 100, true}}},
      {"a total of 5001",
       5001,
       0,
       std::nullopt,
       0,
       {{".casual", 1000.2f, true}, {".serious", 100.02f, true}, {".addicted", 10.002f, true}}},
      {"a total of 1000 is not limited", 1000, 0, std::nullopt, 0,
       {{".casual", 200, true}, {".serious", 20, true}}},
      {"9 double pops", 10, 9, std::nullopt, 0, {{".casual", 2, true}}},
      {"10 double pops", 10, 10, std::nullopt, 0, {{".casual", 2, true}, {".double", 100, false}}},
      {"a stored best of 200 equalled", 10, 0, 200, 200, {{".casual", 2, true}}},
      {"a stored best of 200 beaten by 30", 10, 0, 200, 230, {{".casual", 2, true}}},
      {"a stored best of 201 equalled", 10, 0, 201, 201, {{".casual", 2, true}, {".consistent", 100, false}}},
      {"a stored best of 201 beaten by 21", 10, 0, 201, 222, {{".casual", 2, true}, {".achiever", 100, false}}},
      {"a stored best of 201 beaten by 20", 10, 0, 201, 221, {{".casual", 2, true}}},
      {"no stored table", 10, 0, std::nullopt, 500, {{".casual", 2, true}}},
      {"everything at once",
       6000,
       12,
       300,
       321,
       {{".casual", 1200, true},
        {".serious", 120, true},
        {".addicted", 12, true},
        {".double", 100, false},
        {".achiever", 100, false}}},
  };
  for (const Case& c : cases) {
    auto reports = AchievementCriteria::reportsForRound(c.total, c.doubleCount, c.storedBest, c.finalScore);
    // A wrong count ends the whole test here, since the loop below indexes both lists by the size
    // of one.
    ASSERT_EQ(reports.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].suffix, c.expected[i].suffix) << c.what;
      // Percentages such as 501 / 5 = 100.2 have no exact float form, so a few units of rounding
      // are allowed.
      EXPECT_FLOAT_EQ(reports[i].percentComplete, c.expected[i].percentComplete) << c.what << " " << reports[i].suffix;
      EXPECT_EQ(reports[i].onceOnly, c.expected[i].onceOnly) << c.what << " " << reports[i].suffix;
    }
  }
}

}  // namespace
