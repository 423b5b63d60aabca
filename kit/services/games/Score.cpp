#include "kit/services/games/Score.h"

#include <string>

#include "kit/foundation/Clock.h"
#include "kit/services/games/Delivery.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/services/games/Store.h"

namespace kit::services::games {

Score::Score(std::string category) : _category(std::move(category)) {}

void Score::reportScoreWithCompletionHandler(CompletionHandler completion) const {
  detail::trace("score " + _category + " " + std::to_string(_value));
  std::optional<Store::Failure> failure;
  if (_category.empty()) {
    failure = Store::Failure{"no category", "A score was reported without a leaderboard category"};
  } else {
    auto& player = LocalPlayer::localPlayer();
    failure = Store::shared().insertScore({_category, player.playerID(), player.alias(), _value, _context,
                                           foundation::Clock::current().now(), _shouldSetDefaultLeaderboard});
  }
  detail::deliver("score", failure, std::move(completion));
}

}  // namespace kit::services::games
