/*
 * Works out, from the stored row and a new report and without touching storage, the row to keep
 * and whether this very report completed the achievement.
 */
#include "kit/services/games/Store.h"

#include <algorithm>
#include <cmath>

namespace kit::services::games {

Store::AchievementUpdate Store::merge(const std::optional<AchievementRecord>& before, const std::string& identifier,
                                      const std::string& playerID, double percentComplete, double time) {
  const double reported = std::isnan(percentComplete) ? 0.0 : percentComplete;
  AchievementRecord after{identifier, playerID, reported, reported >= 100, time};
  if (before) {
    after.percentComplete = std::max(before->percentComplete, reported);
    after.completed = before->completed || after.percentComplete >= 100;
    bool rose = after.percentComplete > before->percentComplete || after.completed != before->completed;
    // With 60 stored, a report of 40 leaves 60 and the old time.
    if (!rose) after.time = before->time;
  }
  return {after, after.completed && !(before && before->completed)};
}

}  // namespace kit::services::games
