// The board's share picture and message, and its ad banner across rounds.

#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/services/ads/AdSource.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "scores/EndGame.h"
#include "kit/services/games/LeaderboardView.h"
#include "tests/kit/services/games/GamesTestSupport.h"
#include "tests/support/TempDir.h"

using kit::graphics::Rect;
using popsheet::EndGame;

namespace {

class BoardOnlineTest : public ::testing::Test {
 protected:
  kit::backend::headless::Harness harness;
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds());
  std::shared_ptr<kit::ui::ViewController> controller = std::make_shared<kit::ui::ViewController>();
  std::shared_ptr<EndGame> board;

  void SetUp() override {
    window->makeKeyAndVisible();
    window->addSubview(controller->viewPtr());
    board = std::make_shared<EndGame>(controller->view()->bounds());
    board->setParentContoller(controller.get());
    controller->view()->addSubview(board);
  }
  void TearDown() override { controller->view()->removeFromSuperview(); }
};

// The ink of the score: pixels of the text's dark blue, on a picture without the award behind.
struct Ink {
  int left = 1000, right = -1, top = 1000, bottom = -1;
};
Ink inkOf(const kit::graphics::Image& picture) {
  Ink ink;
  for (int y = 0; y < picture.pixelHeight(); ++y) {
    for (int x = 0; x < picture.pixelWidth(); ++x) {
      auto c = picture.pixelAt(x, y);
      if (c.alpha > 0.5 && c.blue > 0.25 && c.red < 0.2) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}

TEST_F(BoardOnlineTest, SharePictureCentresTheScoreOn129AndClipsAWideOne) {
  popsheet::test::TempDir empty;  // no award behind the text, so only the score's pixels are there
  auto real = kit::foundation::Bundle::mainBundle().resourcePath();
  kit::foundation::Bundle::mainBundle().setResourcePath(empty.path());
  board->setFinalScore(88);
  auto picture = board->sharePicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->pixelWidth(), 263);
  EXPECT_EQ(picture->pixelHeight(), 263);
  Ink narrow = inkOf(*picture);
  EXPECT_NEAR((narrow.left + narrow.right) / 2.0, 129, 2);
  EXPECT_GE(narrow.top, 69);
  board->setFinalScore(2147483647);
  Ink wide = inkOf(*board->sharePicture());
  EXPECT_EQ(wide.left, 0);     // cut at the box's left edge...
  EXPECT_LE(wide.right, 257);  // ...and at its right edge, not the picture's
  EXPECT_LT(wide.bottom - wide.top, 60) << "one line: neither wrapped nor shortened";
  kit::foundation::Bundle::mainBundle().setResourcePath(real);
}

TEST_F(BoardOnlineTest, ShareHandsMessageLinkAndPictureToTheSheet) {
  board->setFinalScore(0);
  board->share();
  harness.advance(0.5);
  auto lines = harness.traceOf("share");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "share text I just scored 0 pops in #PopsheetFREE ");  // ends in one blank
  EXPECT_EQ(lines[1].rfind("share url http", 0), 0u);
  EXPECT_EQ(lines[2], "share image 263 263");
  EXPECT_EQ(harness.traceOf("present"), (std::vector<std::string>{"present ActivityViewController"}));
}

// The leaderboard screen wears the board's look: its blue, its cream card, its script titles; rows
// that exist only, or the friendly line when there are none.
TEST_F(BoardOnlineTest, LeaderboardScreenWearsTheBoardsLook) {
  games_test::StoreFile file;  // no scores yet
  board->showLeaderboard();
  harness.advance(1);
  auto frame = harness.render();
  const auto* title = frame.find(kit::foundation::Bundle::mainBundle().localizedStringForKey("Leaderboard"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->fontName, "SignPainter-HouseBrush");
  EXPECT_NE(frame.find(kit::foundation::Bundle::mainBundle().localizedStringForKey("No scores yet")), nullptr);
  const double s = frame.image->scale();
  auto at = [&](double x, double y) { return frame.image->pixelAt(static_cast<int>(x * s), static_cast<int>(y * s)); };
  Rect row = kit::services::games::LeaderboardView::rowFrame(0).offset(0, kit::ui::Screen::kStatusBarHeight);
  EXPECT_TRUE(at(160, row.midY() + 30).isClose(kit::graphics::Color::colorWithRed(0.980, 0.961, 0.922, 1), 0.02))
      << "the cream card";
  EXPECT_TRUE(at(160, 420).isClose(kit::graphics::Color::colorWithRed(0.380, 0.510, 0.627, 1), 0.02))
      << "the board's blue";
  if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
    EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) / "board-leaderboard-empty.png"));
  }
  controller->presentedViewController()->dismissViewControllerAnimated(false);

  board->setFinalScore(140);  // a score of the local player's
  harness.advance(0.5);        // written on the store's own thread; the player opens the screen later
  board->showLeaderboard();
  harness.advance(1);
  frame = harness.render();
  EXPECT_NE(frame.find("140"), nullptr);
  EXPECT_EQ(frame.find(kit::foundation::Bundle::mainBundle().localizedStringForKey("No scores yet")), nullptr);
  if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
    EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) / "board-leaderboard.png"));
  }
  controller->presentedViewController()->dismissViewControllerAnimated(false);
}

// A source that fails every request, for the banner's failure path.
class FailingSource : public kit::services::ads::AdSource {
 public:
  void fetch(const std::string&, const kit::services::ads::Request&, Completion completion) override {
    pending = kit::foundation::RunLoop::main().performSelector(
        [completion] { completion(kit::services::ads::Error{"no fill"}); }, 0.1);
  }
  void cancel() override {
    if (pending) pending->invalidate();
  }
  std::shared_ptr<kit::foundation::Timer> pending;
};

TEST_F(BoardOnlineTest, BannerSlidesUpOnTheFirstAdAndStaysThroughLaterAdsAndFailures) {
  auto* banner = board->bannerView();
  EXPECT_EQ(banner->frame(), Rect(0, 460, 320, 50));  // waiting below the board
  board->setFinalScore(10);
  EXPECT_EQ(banner->rootViewController(), controller.get());
  harness.advance(0.3);  // the house ad arrives
  EXPECT_NEAR(banner->layer().presentationPosition().y, 485, 1e-6);  // the slide has just begun
  harness.advance(0.2);
  EXPECT_EQ(banner->frame(), Rect(0, 410, 320, 50));
  board->setFinalScore(20);  // a second ad: the banner is already there
  harness.advance(0.5);
  EXPECT_EQ(banner->frame(), Rect(0, 410, 320, 50));
  banner->setAdSource(std::make_unique<FailingSource>());
  board->setFinalScore(30);
  harness.advance(0.5);
  EXPECT_EQ(banner->frame(), Rect(0, 410, 320, 50));
  auto log = harness.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Failed to receive ad"), 1);
  EXPECT_EQ(harness.traceOf("ad request").size(), 3u);  // one request per round's end
}

}  // namespace
