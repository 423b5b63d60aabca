#include "online/AchievementReporter.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Preferences.h"
#include "kit/services/games/Achievement.h"

namespace popsheet {

namespace {
constexpr const char* kReportErrorLog = "Error in reporting achievements: %@";
}

void AchievementReporter::reportAchievementIdentifier(const std::string& identifier, float percentComplete,
                                                      bool onceOnly) {
  auto& prefs = kit::foundation::Preferences::standardUserDefaults();
  // Any value under the identifier means it came back completed once: it is never reported again.
  if (prefs.objectForKey(identifier)) return;
  auto achievement = kit::services::games::Achievement::initWithIdentifier(identifier);
  if (!achievement) return;
  achievement->setPercentComplete(static_cast<double>(percentComplete));  // not clamped: 200 stays 200
  achievement->setShowsCompletionBanner(true);
  // The completion keeps the achievement, the identifier and the flag until it has run.
  achievement->reportAchievementWithCompletionHandler(
      [achievement, identifier, onceOnly](const std::optional<kit::services::games::Error>& error) {
        if (achievement->isCompleted() && onceOnly) {
          auto& preferences = kit::foundation::Preferences::standardUserDefaults();
          preferences.setBool(true, identifier);
          preferences.synchronize();
        }
        if (error) kit::foundation::log(kit::format(kReportErrorLog, error->description));
      });
}

}  // namespace popsheet
