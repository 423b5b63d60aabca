#include "kit/services/games/Achievement.h"

#include <cstdio>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/services/games/AchievementBanner.h"
#include "kit/services/games/Delivery.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/services/games/Store.h"

namespace kit::services::games {

std::shared_ptr<Achievement> Achievement::initWithIdentifier(const std::string& identifier) {
  if (identifier.empty()) return nullptr;
  return std::make_shared<Achievement>(identifier);
}

Achievement::Achievement(std::string identifier) : _identifier(std::move(identifier)) {}

std::string Achievement::localizedTitle(const std::string& identifier) {
  auto dot = identifier.rfind('.');
  std::string key = "achievement." + (dot == std::string::npos ? identifier : identifier.substr(dot + 1));
  std::string title = foundation::Bundle::mainBundle().localizedStringForKey(key);
  return title == key ? identifier : title;
}

void Achievement::reportAchievementWithCompletionHandler(CompletionHandler completion) {
  char percent[32];
  std::snprintf(percent, sizeof percent, "%g", _percentComplete);
  detail::trace("achievement " + _identifier + " " + percent);

  Store::AchievementUpdate update;
  auto failure = Store::shared().reportAchievement(_identifier, LocalPlayer::localPlayer().playerID(), _percentComplete,
                                                   foundation::Clock::current().now(), update);
  std::function<void()> banner;
  if (!failure && update.becameCompleted && _showsCompletionBanner) {
    banner = [title = localizedTitle(_identifier)] { AchievementBanner::showBannerWithTitle(title); };
  }
  detail::deliver("achievement", failure, std::move(completion), std::move(banner));
}

}  // namespace kit::services::games
