/*
 * Turns a score into a record and sends it two ways: to the local store, whose result reaches the
 * completion, and to GameService for the shared board. A score without a category takes the same
 * request path with a ready failure, and reaches neither.
 */
#include "kit/services/games/Score.h"

#include <string>

#include "kit/foundation/Clock.h"
#include "kit/services/games/Delivery.h"
#include "kit/services/games/GameService.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/services/games/Store.h"

namespace kit::services::games {

Score::Score(std::string category) : _category(std::move(category)) {}

void Score::reportScoreWithCompletionHandler(CompletionHandler completion) const {
  detail::trace("score " + _category + " " + std::to_string(_value));
  if (_category.empty()) {
    detail::request(
        "score",
        [](Store&) {
          return detail::Outcome{Store::Failure{"no category", "A score was reported without a leaderboard category"}, {}};
        },
        std::move(completion));
    return;
  }
  auto& player = LocalPlayer::localPlayer();
  // The alias and the time are taken now, not when the store runs, and the record is moved into
  // the work so that it needs nothing from this object.
  ScoreRecord record{_category, player.playerID(), player.alias(), _value, _context,
                     foundation::Clock::current().now(), _shouldSetDefaultLeaderboard};
  detail::request(
      "score", [record = std::move(record)](Store& store) { return detail::Outcome{store.insertScore(record), {}}; },
      std::move(completion));
  // The shared board's side: the round's record goes to the outbox, and the next round is asked for.
  GameService::shared().scoreReported(_category, _value);
}

}  // namespace kit::services::games
