#pragma once
// One score report to a leaderboard.

#include <cstdint>
#include <string>

#include "kit/services/games/Error.h"

namespace kit::services::games {

class Score {
 public:
  // initWithCategory: — CATEGORY names the leaderboard.
  explicit Score(std::string category);

  const std::string& category() const { return _category; }
  std::int64_t value() const { return _value; }
  void setValue(std::int64_t value) { _value = value; }
  // The game's own number kept with the report; the service never reads it.
  std::uint64_t context() const { return _context; }
  void setContext(std::uint64_t context) { _context = context; }
  // Makes this leaderboard the one a leaderboard screen without a category opens on.
  bool shouldSetDefaultLeaderboard() const { return _shouldSetDefaultLeaderboard; }
  void setShouldSetDefaultLeaderboard(bool flag) { _shouldSetDefaultLeaderboard = flag; }

  // Stores the report for the local player at the current time, signed in or not, and traces
  // "games score CATEGORY VALUE". The object may go before the completion runs. A report without a
  // category is an error.
  void reportScoreWithCompletionHandler(CompletionHandler completion) const;

 private:
  std::string _category;
  std::int64_t _value = 0;
  std::uint64_t _context = 0;
  bool _shouldSetDefaultLeaderboard = false;
};

}  // namespace kit::services::games
