#pragma once
// The end-game board: the view that replaces the sheet when a round ends. On its backdrop it draws
// the round's final score and the local high-score table; along its top edge it carries the Game
// Center button. The main screen controller builds it once, sets itself as the parent controller,
// hands it each round's score and places its own controls on it (Play Again, the store-page tap
// area, the name panel).
//
// The board keeps its fields across rounds. Its table is read from the preferences once, at
// construction; from then on highScores() is the live table, changed in place by the name panel
// (HighScoreTable::insert) and drawn from at every redraw. Main thread only.

#include <cstdint>
#include <utility>

#include "kit/graphics/Geometry.h"
#include "kit/services/ads/BannerView.h"
#include "online/DataGrabber.h"
#include "kit/services/games/LeaderboardViewController.h"
#include "kit/ui/View.h"
#include "scores/HighScoreTable.h"
#include "style/Style.h"

namespace kit::ui {
class ViewController;
}

namespace popsheet {

class EndGame : public kit::ui::View,
                public kit::services::ads::BannerViewDelegate,
                public kit::services::games::LeaderboardViewControllerDelegate {
 public:
  static constexpr const char* kBackdropImage = style::kBoardBackdropImage;
  static constexpr const char* kGameCenterImage = style::kGameCenterImage;
  static constexpr const char* kShareImage = style::kShareImage;
  static constexpr const char* kAwardImage = style::kAwardImage;
  // The share message (its key, and its English text): a format of the final score.
  static constexpr const char* kShareMessageFormat = "I just scored %d pops in #PopsheetFREE ";
  static constexpr const char* kBannerSlideAnimation = "BannerSlide";
  static constexpr const char* kAdFailedLog = "Failed to receive ad";
  static constexpr const char* kScoreErrorLog = "there was an error posting score to game center %@";
  static constexpr const char* kLeaderboardDoneLog = "Did finish with the leaderboard";

  // initWithFrame: lays out the buttons and loads the table (HighScoreTable::load). FRAME is the
  // main controller's root view bounds; the Game Center button sits at (width - 45, 2).
  explicit EndGame(kit::graphics::Rect frame);
  ~EndGame() override;

  // The score of the round that ended last; 0 until the first round ends.
  std::int32_t finalScore() const { return _finalScore; }
  // The round-end entry point: stores the score and redraws the board.
  void setFinalScore(std::int32_t finalScore);

  // The live table, not a copy: the name panel inserts through it.
  HighScoreList& highScores() { return _highScores; }
  const HighScoreList& highScores() const { return _highScores; }
  void setHighScores(HighScoreList highScores) { _highScores = std::move(highScores); }

  // The index at which finalScore() would enter the table, or -1 (HighScoreTable::positionForScore).
  std::int32_t positionForScore() const;

  // The controller that presents on the board's behalf (leaderboard, share sheet, the ad's screens).
  // Not owned: the main controller owns the board and outlives it.
  kit::ui::ViewController* parentContoller() const { return _parentContoller; }
  void setParentContoller(kit::ui::ViewController* parentContoller) { _parentContoller = parentContoller; }

  // Draws the backdrop, the headers and the table every time; RECT is not used. The final score's
  // digits and the paid edition's message are views of their own, redrawn with a new score.
  void drawRect(kit::graphics::Rect rect) override;
  // The whole board again, its score and message too (the table changed, the message's file may
  // have come meanwhile).
  void redraw();

  // The Game Center button's action.
  void showLeaderboard();
  void leaderboardViewControllerDidFinish(kit::services::games::LeaderboardViewController& controller) override;
  void share();
  // The score picture that share() hands to the sheet: 263 x 263 at scale 1.
  std::shared_ptr<kit::graphics::Image> sharePicture() const;

  // The ad banner's reports.
  void adViewDidReceiveAd(kit::services::ads::BannerView& view) override;
  void adViewDidFailToReceiveAdWithError(kit::services::ads::BannerView& view,
                                         const kit::services::ads::Error& error) override;
  kit::services::ads::BannerView* bannerView() const { return _bannerView.get(); }
  DataGrabber* proScores() const { return _proScores.get(); }
  // The paid-edition message the board shows below the table, empty for none.
  std::string competitionMessage() const;

 private:
  std::int32_t _finalScore = 0;
  HighScoreList _highScores;
  // bannerView (the ad slot) and proScores (the competition file) join here with their features;
  // the destructor will then detach the banner and abort the file's transfer.
  kit::ui::ViewController* _parentContoller = nullptr;
  std::shared_ptr<kit::services::ads::BannerView> _bannerView;
  std::unique_ptr<DataGrabber> _proScores;
  // What changes with each round's score, drawn by views of their own (see EndGame.cpp): a new
  // score redraws these, not the whole board.
  std::shared_ptr<kit::ui::View> _scoreDigits, _message;
};

}  // namespace popsheet
