#pragma once
// One achievement's progress, as the game reports it.

#include <memory>
#include <string>

#include "kit/services/games/Error.h"

namespace kit::services::games {

class Achievement {
 public:
  // initWithIdentifier: — nullptr for an empty identifier.
  static std::shared_ptr<Achievement> initWithIdentifier(const std::string& identifier);

  const std::string& identifier() const { return _identifier; }
  // Percent, passed on as it is: not limited to 100.
  double percentComplete() const { return _percentComplete; }
  void setPercentComplete(double percent) { _percentComplete = percent; }
  // Whether the service announces the completion with its banner. Off unless set.
  bool showsCompletionBanner() const { return _showsCompletionBanner; }
  void setShowsCompletionBanner(bool shows) { _showsCompletionBanner = shows; }
  // 100 percent or more: what this object reports counts as completed, whatever the store said.
  bool isCompleted() const { return _percentComplete >= 100; }

  // Stores the progress for the local player (the highest percentage ever reported is kept) and
  // traces "games achievement ID PERCENT". When the report completes the achievement for the first
  // time and asked for the banner, the banner slides in as the completion is delivered.
  void reportAchievementWithCompletionHandler(CompletionHandler completion);

  // The title shown for IDENTIFIER: the translation of "achievement." and the part after the last
  // '.', or the identifier itself when there is none.
  static std::string localizedTitle(const std::string& identifier);

  explicit Achievement(std::string identifier);

 private:
  std::string _identifier;
  double _percentComplete = 0;
  bool _showsCompletionBanner = false;
};

}  // namespace kit::services::games
