/*
 * Turns a round's figures into a list of achievement suffixes with percentages, in a fixed order.
 * It keeps no state and sends nothing; the caller adds the stem and reports each entry.
 */
#include "flow/AchievementCriteria.h"

namespace popsheet {
namespace {

constexpr const char* kCasual = ".casual";
constexpr const char* kSerious = ".serious";
constexpr const char* kAddicted = ".addicted";
constexpr const char* kDouble = ".double";
constexpr const char* kConsistent = ".consistent";
constexpr const char* kAchiever = ".achiever";

float percentOf(long long total, double whole) { return static_cast<float>(static_cast<double>(total) / whole * 100.0); }

}  // namespace

std::vector<AchievementReport> AchievementCriteria::reportsForRound(long long total, int doubleCount,
                                                                    std::optional<long long> storedBest,
                                                                    long long finalScore) {
  std::vector<AchievementReport> reports;
  reports.push_back({kCasual, percentOf(total, 500.0), true});
  // The test is strict: a total of 500 yields just the first report, at 100 percent, while 600
  // yields two, at 120 and 12 percent.
  if (total > 500) {
    reports.push_back({kSerious, percentOf(total, 5000.0), true});
    if (total > 5000) reports.push_back({kAddicted, percentOf(total, 50000.0), true});
  }
  if (doubleCount >= 10) reports.push_back({kDouble, 100, false});
  // With 300 stored, a final score of 300 earns the first and 321 the second, so one round cannot
  // earn both.
  if (storedBest && *storedBest >= 201) {
    if (finalScore == *storedBest) reports.push_back({kConsistent, 100, false});
    if (finalScore - *storedBest >= 21) reports.push_back({kAchiever, 100, false});
  }
  return reports;
}

}  // namespace popsheet
