#pragma once
// The strip across the top of the play field: the round's points, the 45-second countdown with a tick
// in each of the last five seconds and the horn at the end, and the "Game Over" notification that
// carries the final score. Starting a round also lets touches through again.
//
// Main thread only. Destruction stops the countdown, so no tick reaches a dead header.

#include <memory>

#include "kit/foundation/Timer.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"
#include "playfield/SheetRules.h"
#include "style/Style.h"

namespace popsheet {

class GameView;

class ScoreView : public kit::ui::View {
 public:
  // Posted once per round, by the header, when the countdown reaches 0; the user info has the single
  // key "finalScore", the round's points as an integer.
  static constexpr const char* kGameOverNotification = "Game Over";
  static constexpr const char* kFinalScoreKey = "finalScore";
  static constexpr int kRoundSeconds = rules::kRoundSeconds;
  static constexpr int kTickingSeconds = 5;

  static constexpr const char* kBackdropImage = style::kHeaderBackdropImage;
  static constexpr const char* kLabelFont = style::kHandwrittenFont;
  static constexpr const char* kNumberFont = style::kDigitalFont;
  static constexpr const char* kPoppedKey = "POPPED";
  static constexpr const char* kSecondsKey = "SECONDS REMAINING";

  // initWithFrame: the board gives (0, 0, 320, 42). Idle: no countdown, 0 seconds.
  explicit ScoreView(kit::graphics::Rect frame);
  ~ScoreView() override;

  // Starts a round: touches let through, 45 seconds, no points, a one-second repeating countdown.
  void startGame();
  // One second has passed: ticks in the last five, the horn and "Game Over" at 0.
  void tickTock(const std::shared_ptr<kit::foundation::Timer>& timer);
  // Adds POINTS (1, 2 or 5) to the round's count.
  void addToScore(int points);
  // The backdrop and the two labels. The two numbers, only while a round runs, are views of their
  // own over the strip, where drawRect would draw them: a pop or a tick redraws its number alone.
  void drawRect(kit::graphics::Rect rect) override;

  // Points scored in this round.
  int totalPopped() const { return _totalPopped; }
  void setTotalPopped(int points) { _totalPopped = points; }
  // The board; not owned. The board owns the header and clears this before it goes. The header only
  // asks it to play "tickin2" and "horn".
  GameView* delegate() const { return _delegate; }
  void setDelegate(GameView* delegate) { _delegate = delegate; }

  // The running round.
  std::shared_ptr<kit::foundation::Timer> countdown;  // while a round runs, else null
  int secondsRemaining = 0;                            // 45 at the start, 0 once ended (and before)

 private:
  int _totalPopped = 0;
  GameView* _delegate = nullptr;
  std::shared_ptr<kit::ui::View> _poppedNumber;
  std::shared_ptr<kit::ui::View> _secondsNumber;
};

}  // namespace popsheet
