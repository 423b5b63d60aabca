#pragma once
// Reporting one achievement to the game services, with the once-only flags kept in the preferences.
// The end of a round calls it through MainViewController::reportAchievementIdentifier.

#include <string>

namespace popsheet {

class AchievementReporter {
 public:
  // Reports IDENTIFIER with PERCENTCOMPLETE (not clamped: 200 stays 200) and returns at once. Nothing
  // is reported once the preferences hold any value under IDENTIFIER; a report with ONCEONLY that
  // comes back completed stores true there (also when the report came back with an error).
  static void reportAchievementIdentifier(const std::string& identifier, float percentComplete, bool onceOnly);
};

}  // namespace popsheet
