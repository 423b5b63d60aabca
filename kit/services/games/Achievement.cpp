/*
 * Turns one achievement's progress into a store request. The values are copied on the calling
 * thread, the store is updated inside detail::request, and whatever touches the banner or
 * GameService is handed back as outcome.before, which runs ahead of the caller's completion. The
 * object keeps no record of a report, so the same progress can be sent again.
 */
#include "kit/services/games/Achievement.h"

#include <cstdio>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/services/games/AchievementBanner.h"
#include "kit/services/games/Delivery.h"
#include "kit/services/games/GameService.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/services/games/Store.h"

namespace kit::services::games {

std::shared_ptr<Achievement> Achievement::initWithIdentifier(const std::string& identifier) {
  if (identifier.empty()) return nullptr;
  return std::make_shared<Achievement>(identifier);
}

Achievement::Achievement(std::string identifier) : _identifier(std::move(identifier)) {}

std::string Achievement::localizedTitle(const std::string& identifier) {
  // Only the part after the last dot goes into the key: "game.first.win" looks up
  // "achievement.win".
  auto dot = identifier.rfind('.');
  std::string key = "achievement." + (dot == std::string::npos ? identifier : identifier.substr(dot + 1));
  std::string title = foundation::Bundle::mainBundle().localizedStringForKey(key);
  // Getting the key back means there is no translation, so the whole identifier is shown, not just
  // its last part.
  return title == key ? identifier : title;
}

void Achievement::reportAchievementWithCompletionHandler(CompletionHandler completion) {
  char percent[32];
  // %g drops trailing zeros: 50.0 is traced as "50".
  std::snprintf(percent, sizeof percent, "%g", _percentComplete);
  detail::trace("achievement " + _identifier + " " + percent);

  // Everything the work needs is taken now, on the main thread; the title only when a banner may show.
  std::string title = _showsCompletionBanner ? localizedTitle(_identifier) : std::string();
  detail::request(
      "achievement",
      [identifier = _identifier, player = LocalPlayer::localPlayer().playerID(), percentComplete = _percentComplete,
       time = foundation::Clock::current().now(), banner = _showsCompletionBanner,
       title = std::move(title)](Store& store) {
        Store::AchievementUpdate update;
        detail::Outcome outcome{store.reportAchievement(identifier, player, percentComplete, time, update), {}};
        // A failed store shows no banner, and neither does a second report of 100, as
        // becameCompleted marks the first completion.
        bool showBanner = !outcome.failure && update.becameCompleted && banner;
        // The shared board gets the best progress kept here (the reported one when the store failed).
        double best = outcome.failure ? percentComplete : update.stored.percentComplete;
        outcome.before = [title, showBanner, identifier, best] {
          if (showBanner) AchievementBanner::showBannerWithTitle(title);
          GameService::shared().achievementReported(identifier, best);
        };
        return outcome;
      },
      std::move(completion));
}

}  // namespace kit::services::games
