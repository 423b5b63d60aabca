#pragma once
// The root controller: it owns the play field and the end-game board and shows one of them at a
// time inside the game layer; it turns the screen over to the board when a round ends and back to
// the sheet when the player asks for another round.

#include <memory>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/DidStopToken.h"
#include "kit/ui/ViewController.h"

namespace popsheet {

class EndGame;
class EnterHighScore;
class GameView;

class MainViewController : public kit::ui::ViewController {
 public:
  static constexpr const char* kTotalBubblesKey = "totalBubbles";

  // initWithNibName:bundle: — registers the two observers.
  MainViewController();
  ~MainViewController() override;

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(int orientation) override;
  void didReceiveMemoryWarning() override;

  void getPro();
  void playAgain(kit::ui::Button* sender);
  void addPlayAgainButton();
  void listenForTapsAgain();

  // The end of a round.
  void showFinalScore(const kit::foundation::Notification& notification);
  void getHighScoreNameIfNecessary();
  void updateScores();
  void scoredHasFaded();
  void reportAchievementIdentifier(const std::string& identifier, float percentComplete, bool onceOnly);
  // In a round's last seconds, draws the board's views ahead, one at a time (see the .cpp).
  void drawBoardAhead();
  // The board is made in the first round, not at launch (see the .cpp); these make it on first need.
  bool boardIsBuilt() const { return _highScoreView != nullptr; }
  EndGame* highScoreView();
  kit::ui::Button* getProButton();

  GameView* gameView() const { return _gameView.get(); }
  kit::ui::View* gameLayer() const { return _gameLayer; }
  EnterHighScore* enterScore() const { return _enterScore.get(); }

 private:
  std::shared_ptr<GameView> _gameView;
  std::shared_ptr<EndGame> _highScoreView;
  kit::ui::View* _gameLayer = nullptr;  // held by the root view
  kit::ui::Button* _getPro = nullptr;   // held by the board
  std::shared_ptr<EnterHighScore> _enterScore;
  // The board and the flip's canvases, made three seconds into the first round.
  static constexpr double kBuildBoardDelay = 3.0;
  void buildBoard();

  std::shared_ptr<kit::foundation::Timer> _listenForTaps;  // the pending delayed call
  std::shared_ptr<kit::foundation::Timer> _buildBoard;     // the board made in the first round
  std::shared_ptr<kit::foundation::Timer> _prepareFlip;    // the flip's canvases, made ahead
  std::shared_ptr<kit::foundation::Timer> _drawBoardAhead; // the board's next view drawn ahead
  // The animations' ends that call back into the controller, cancelled if it goes first.
  kit::ui::DidStopToken _flippedToField;
  kit::ui::DidStopToken _flippedToBoard;
  kit::ui::DidStopToken _scoreFaded;
};

}  // namespace popsheet
