#include "flow/MainViewController.h"

#include <algorithm>
#include <limits>

#include "flow/AchievementCriteria.h"

#include "settings/Settings.h"
#include "style/Style.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ViewAnimation.h"
#include "online/AchievementReporter.h"
#include "online/GameKitHelper.h"
#include "playfield/GameView.h"
#include "playfield/ScoreView.h"
#include "scores/EndGame.h"
#include "scores/EnterHighScore.h"
#include "scores/HighScoreTable.h"

namespace popsheet {

using kit::foundation::Bundle;
using kit::foundation::NotificationCenter;
using kit::graphics::Rect;
using kit::ui::Application;
using kit::ui::Button;
using kit::ui::ViewAnimation;

namespace {

// The lifetime total never wraps: a stored total near the end of the range stays there.
std::int64_t saturatingSum(std::int64_t total, std::int64_t pops) {
  std::int64_t sum;
  if (!__builtin_add_overflow(total, pops, &sum)) return sum;
  return pops < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::int32_t integerValue32(const kit::foundation::Value& value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(kit::foundation::integerValue(value),
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

MainViewController::MainViewController() {
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(this, [this](const kit::foundation::Notification& n) { showFinalScore(n); },
                     ScoreView::kGameOverNotification);
  center.addObserver(this, [this](const kit::foundation::Notification&) { updateScores(); },
                     EnterHighScore::kUpdateScoresNotification);
}

MainViewController::~MainViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (_listenForTaps) _listenForTaps->invalidate();
  if (_prepareFlip) _prepareFlip->invalidate();
  if (_buildBoard) _buildBoard->invalidate();
  if (_drawBoardAhead) _drawBoardAhead->invalidate();
}

void MainViewController::loadView() {
  ViewController::loadView();
  kit::ui::View* root = view();
  Rect b = root->bounds();

  _gameView = std::make_shared<GameView>(b);
  root->setBackgroundColor(kit::graphics::Color::viewFlipsideBackgroundColor());

  auto gameLayer = std::make_shared<kit::ui::View>(b);
  gameLayer->addSubview(_gameView);
  root->addSubview(gameLayer);
  _gameLayer = gameLayer.get();

  // Nothing of the board shows before the first round ends, and on a phone making it (its table,
  // its buttons and banner, the competition file asked for) and the flip's two screen-sized
  // canvases took a fifth of a second between the module's arrival and the first frame. So both
  // are made three seconds into the first round (the start banner long seen, the board's buttons'
  // pictures in on a phone's network), each in a task of its own, long before the board is drawn
  // ahead in the round's last seconds; whatever needs the board sooner makes it then.
  _buildBoard = kit::foundation::RunLoop::main().performSelector([this] { buildBoard(); }, kBuildBoardDelay);
  drawBoardAhead();
}

void MainViewController::buildBoard() {
  _buildBoard.reset();
  if (_highScoreView) return;
  Rect b = view()->bounds();
  _highScoreView = std::make_shared<EndGame>(b);
  _highScoreView->setParentContoller(this);

  // The competition line on the board opens the paid edition's page; enabled only while the board shows.
  auto storeArea = Button::buttonWithType(0);
  storeArea->setFrame(Rect(32, 344, 258, 36));
  storeArea->addTarget([this](Button*) { getPro(); }, kit::ui::ControlEvent::TouchUpInside);
  _highScoreView->addSubview(storeArea);
  storeArea->setEnabled(false);
  _getPro = storeArea.get();

  // The flip to the board at the round's end pictures the field and the board in two screen-sized
  // canvases, which a phone's browser is slow to make: they are made ahead, in a task of their
  // own, and kept from flip to flip.
  if (!_prepareFlip) {
    _prepareFlip = kit::foundation::RunLoop::main().performSelector(
        [this] { ViewAnimation::prepareTransition(_gameLayer); }, 0);
  }
}

EndGame* MainViewController::highScoreView() {
  buildBoard();
  return _highScoreView.get();
}

kit::ui::Button* MainViewController::getProButton() {
  buildBoard();
  return _getPro;
}

// The flip to the board at a round's end pictures the board in the task that ends the round. Drawn
// there for the first time (its texts, its pictures, each view's canvas), it took a phone's browser
// over a tenth of a second before the flip's first frame. So in the round's last seconds the board's
// views are drawn ahead, one every tenth of a second, and the end of the round draws only what it
// changed (the final score, a new entry, the name panel). A view that falls out of date again (a
// picture that came) is drawn again the same way.
void MainViewController::drawBoardAhead() {
  constexpr int kSecondsAhead = 10;
  _drawBoardAhead.reset();
  int left = _gameView->theScore->secondsRemaining;
  if ((_highScoreView && _highScoreView->superview()) || left <= 0) return;  // the board shows, or no round runs
  double wait = left > kSecondsAhead ? left - kSecondsAhead : ViewAnimation::drawAhead(highScoreView()) ? 0.1 : 0.5;
  _drawBoardAhead = kit::foundation::RunLoop::main().performSelector([this] { drawBoardAhead(); }, wait);
}

bool MainViewController::shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }

void MainViewController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

void MainViewController::getPro() {
  kit::foundation::log("Try to open URL");
  Application::sharedApplication().openURL(Settings::FullEditionStoreURL());
}

void MainViewController::addPlayAgainButton() {
  _getPro->setEnabled(true);
  auto button = Button::buttonWithType(0);
  button->titleLabel()->setFont(kit::graphics::Font::fontWithName(style::kHandwrittenFont, 20));
  button->setTitle(Bundle::mainBundle().localizedStringForKey("Play Again"), kit::ui::ControlStateNormal);
  button->setTitleEdgeInsets({3, 2, 0, 0});
  button->setTitleColor(kit::graphics::Color::lightGrayColor(), kit::ui::ControlStateHighlighted);
  button->setBackgroundImage(kit::graphics::Image::imageNamed(style::kPlayAgainImage), kit::ui::ControlStateNormal);
  button->setBackgroundImage(kit::graphics::Image::imageNamed(style::kPlayAgainHighlightedImage),
                             kit::ui::ControlStateHighlighted);
  button->setFrame(Rect(63, 291, 194, 38));
  button->layer().setOpacity(0);
  button->addTarget([this](Button* sender) { playAgain(sender); }, kit::ui::ControlEvent::TouchUpInside);

  ViewAnimation::beginAnimations("");
  ViewAnimation::setAnimationDelay(0.5);
  ViewAnimation::setAnimationDuration(0.5);
  _highScoreView->insertSubview(button, 0);
  button->layer().setOpacity(1);
  ViewAnimation::commitAnimations();
}

void MainViewController::listenForTapsAgain() {
  _listenForTaps.reset();
  Application::sharedApplication().endIgnoringInteractionEvents();
}

void MainViewController::playAgain(Button* sender) {
  Application::sharedApplication().beginIgnoringInteractionEvents();
  _getPro->setEnabled(false);

  ViewAnimation::beginAnimations("");
  ViewAnimation::setAnimationTransition(kit::ui::AnimationTransition::FlipFromLeft, _gameLayer, true);
  GameView* field = _gameView.get();
  _flippedToField = ViewAnimation::setCancellableAnimationDidStop([this, field](const std::string&, bool) {
    field->startGame();
    drawBoardAhead();
  });
  ViewAnimation::setAnimationDuration(1.0);
  _highScoreView->removeFromSuperview();
  _gameLayer->addSubview(_gameView);
  sender->removeFromSuperview();
  ViewAnimation::commitAnimations();

  _gameView->setNeedsDisplay();
}

void MainViewController::showFinalScore(const kit::foundation::Notification& notification) {
  buildBoard();
  int finalScore = 0;
  if (notification.userInfo.is_object()) {
    auto it = notification.userInfo.find(ScoreView::kFinalScoreKey);
    if (it != notification.userInfo.end()) finalScore = integerValue32(*it);
  }

  Application::sharedApplication().beginIgnoringInteractionEvents();
  _listenForTaps = kit::foundation::RunLoop::main().performSelector([this] { listenForTapsAgain(); }, 0.3);
  if (_drawBoardAhead) _drawBoardAhead->invalidate();
  _gameView->playSound(sound::kHorn);

  ViewAnimation::beginAnimations("");
  ViewAnimation::setAnimationDuration(0.85);
  ViewAnimation::setAnimationTransition(kit::ui::AnimationTransition::FlipFromRight, _gameLayer, true);
  _flippedToBoard = ViewAnimation::setCancellableAnimationDidStop([this](const std::string&, bool) { addPlayAgainButton(); });
  _highScoreView->setFinalScore(finalScore);
  _gameView->resetGame();
  _gameView->removeFromSuperview();
  _gameLayer->addSubview(_highScoreView);
  getHighScoreNameIfNecessary();
  ViewAnimation::commitAnimations();

  // The lifetime total of popped bubbles, and the achievements that follow from it.
  auto& prefs = kit::foundation::Preferences::standardUserDefaults();
  std::int64_t total = saturatingSum(prefs.integerValueForKey(kTotalBubblesKey), _gameView->popCount());
  prefs.setInteger(total, kTotalBubblesKey);

  // Against the stored table, which does not hold this round's score yet.
  std::optional<long long> storedBest;
  auto stored = prefs.arrayForKey(HighScoreTable::kTopScoresKey);
  if (stored && stored->size() >= 2) storedBest = HighScoreTable::rankingScore((*stored)[0]);

  const std::string stem = Settings::LeaderboardCategory();
  for (const auto& report : AchievementCriteria::reportsForRound(total, _gameView->doubleCount(), storedBest,
                                                                 _highScoreView->finalScore())) {
    reportAchievementIdentifier(stem + report.suffix, report.percentComplete, report.onceOnly);
  }
}

void MainViewController::reportAchievementIdentifier(const std::string& identifier, float percentComplete,
                                                     bool onceOnly) {
  AchievementReporter::reportAchievementIdentifier(identifier, percentComplete, onceOnly);
}

void MainViewController::getHighScoreNameIfNecessary() {
  if (_highScoreView->positionForScore() == -1) {
    GameKitHelper::sharedGameKitHelper().authenticateLocalPlayer();
    return;
  }
  _enterScore = std::make_shared<EnterHighScore>();
  _enterScore->setHighScoreView(_highScoreView.get());
  _highScoreView->addSubview(_enterScore->viewPtr());
}

void MainViewController::updateScores() {
  if (!_enterScore) return;
  ViewAnimation::beginAnimations("FadingNewScore");
  ViewAnimation::setAnimationDuration(0.5);
  ViewAnimation::setAnimationDelay(0.2);
  _scoreFaded = ViewAnimation::setCancellableAnimationDidStop([this](const std::string&, bool) { scoredHasFaded(); });
  _enterScore->view()->setAlpha(0);
  ViewAnimation::commitAnimations();
}

void MainViewController::scoredHasFaded() {
  if (_enterScore) {
    _enterScore->view()->removeFromSuperview();
    _enterScore.reset();
  }
  _highScoreView->redraw();
}

}  // namespace popsheet
