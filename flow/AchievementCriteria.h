#pragma once
// Which achievements the end of a round earns, and with what: the rules alone, apart from the
// controller that reports them (as HighScoreTable is for the table).
//
// In this order:
//   ".casual"      at every end of round, TOTAL / 500 x 100, once only
//   ".serious"     when TOTAL > 500, TOTAL / 5000 x 100, once only
//   ".addicted"    when TOTAL > 5000, TOTAL / 50000 x 100, once only
//   ".double"      when the round had at least 10 double pops, 100
//   ".consistent"  when the stored best B is at least 201 and the final score equals it, 100
//   ".achiever"    when B is at least 201 and the final score beats it by 21 or more, 100
// Percentages are computed in double precision and not limited to 100.

#include <optional>
#include <string>
#include <vector>

namespace popsheet {

struct AchievementReport {
  std::string suffix;  // appended to the leaderboard category: ".casual"
  float percentComplete = 0;
  bool onceOnly = false;

  bool operator==(const AchievementReport&) const = default;
};

class AchievementCriteria {
 public:
  // TOTAL: bubbles popped in every round so far, this one included. STOREDBEST: the best score of the
  // stored table when it holds at least two entries, nothing otherwise.
  static std::vector<AchievementReport> reportsForRound(long long total, int doubleCount,
                                                        std::optional<long long> storedBest, long long finalScore);
};

}  // namespace popsheet
