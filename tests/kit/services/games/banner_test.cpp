// The completion banner as the player sees it, read from rendered frames: when it comes, where it
// sits, what it says, and that it goes again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/services/games/Achievement.h"
#include "kit/services/games/AchievementBanner.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "tests/kit/services/games/GamesTestSupport.h"

using kit::backend::headless::Frame;
using kit::services::games::Achievement;
using kit::services::games::AchievementBanner;
using kit::services::games::Error;
namespace Screen = kit::ui::Screen;
using namespace games_test;

namespace {

// Reports achievements through the public API, moves the harness's virtual clock and reads the
// outcome from rendered frames and from the window's subviews. The members are built in order, so
// the harness exists before the store file and the window, and goes after them. A test calls
// report(), then renderAt() with rising times, since the banner's arrival and animation follow
// that clock. bannersInWindow() adds what a frame can't tell: whether a banner out of sight is
// still in the view tree.
class BannerTest : public ::testing::Test {
 public:  // the table of cases below reaches in
  kit::backend::headless::Harness harness;
  StoreFile file;
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(Screen::bounds());

  void SetUp() override { window->makeKeyAndVisible(); }

  void report(const std::string& identifier, double percent, bool banner = true) {
    auto achievement = Achievement::initWithIdentifier(identifier);
    achievement->setPercentComplete(percent);
    achievement->setShowsCompletionBanner(banner);
    achievement->reportAchievementWithCompletionHandler(nullptr);
  }

  // Moves the virtual clock to T seconds after launch.
  Frame renderAt(double t) {
    // The harness advances by a step, so the absolute time is turned into a difference: at 0.5,
    // renderAt(2.2) advances 1.7. Times must not go backwards.
    harness.advance(t - harness.now());
    return harness.render();
  }

  int bannersInWindow() const {
    int n = 0;
    for (auto& view : window->subviews()) n += dynamic_cast<AchievementBanner*>(view.get()) != nullptr;
    return n;
  }
};

TEST_F(BannerTest, ACompletionSlidesInBelowTheStatusBarForAboutTwoSecondsThenGoes) {
  report("org.example.board.casual", 100);
  EXPECT_EQ(bannersInWindow(), 0);  // the banner comes with the completion, later
  Frame start = renderAt(0);
  ASSERT_EQ(bannersInWindow(), 1);
  ASSERT_NE(start.find("Casual Popper"), nullptr);
  EXPECT_LE(start.find("Casual Popper")->rect.maxY(), 0);  // above the screen, about to slide down

  Frame in = renderAt(0.5);
  const auto* title = in.find("Casual Popper");
  ASSERT_NE(title, nullptr);
  EXPECT_GE(title->rect.minY(), Screen::kStatusBarHeight);
  EXPECT_LT(title->rect.maxY(), Screen::kStatusBarHeight + AchievementBanner::kHeight + 10);
  EXPECT_NEAR(title->rect.midX(), 160, 130);
  if (const char* dir = std::getenv("POPSHEET_SHOTS_DIR")) {
    EXPECT_TRUE(harness.screenshot(std::filesystem::path(dir) / "achievement-banner.png"));
  }
  EXPECT_NE(renderAt(2.2).find("Casual Popper"), nullptr);

  EXPECT_EQ(renderAt(2.7).find("Casual Popper"), nullptr);
  EXPECT_EQ(bannersInWindow(), 0);  // removed, not just out of sight
}

TEST_F(BannerTest, NoBannerUnlessTheReportCompletesTheAchievementForTheFirstTimeAndAsksForIt) {
  struct Case {
    std::string name;
    std::function<void(BannerTest&)> act;
  };
  // The cases share one harness and one store, so each uses an identifier of its own; a completion
  // left by an earlier case would otherwise explain a missing banner.
  const std::vector<Case> cases = {
      {"banner not asked for", [](BannerTest& t) { t.report("c.casual", 100, false); }},
      {"not complete", [](BannerTest& t) { t.report("c.serious", 99.5); }},
      {"completed before",
       [](BannerTest& t) {
         t.report("c.double", 100, false);
         t.report("c.double", 100);
       }},
      {"store failed",
       [](BannerTest& t) {
         ASSERT_FALSE(Store::shared().open());
         Store::shared().close();
         // The store has opened once without failure, and close() lets the file go so this
         // connection can take the lock. The connection is local to the lambda, so the report has
         // to run before the lambda returns.
         ForeignConnection other(t.file.path());
         ASSERT_TRUE(other.beginExclusive());
         t.report("c.achiever", 100);
         t.harness.advance(0);  // the report runs on the store's thread while the lock is held
       }},
  };
  double t = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(*this);
    t += 5;
    // With t at 5 the frame is taken at 0.5, when a banner would be fully in, and renderAt(5) then
    // passes the time a banner lasts before the next case.
    EXPECT_EQ(renderAt(t - 4.5).find("Achievements"), nullptr);  // the banner's caption
    EXPECT_EQ(bannersInWindow(), 0);
    renderAt(t);
  }
}

TEST_F(BannerTest, BannersComeOneAfterAnotherWithTitlesOrIdentifiers) {
  report("c.consistent", 100);
  report("org.example.unknown", 120);  // no translation: the identifier stands for the title
  Frame first = renderAt(0.5);
  EXPECT_NE(first.find("Consistent"), nullptr);
  EXPECT_EQ(first.find("org.example.unknown"), nullptr);
  EXPECT_EQ(bannersInWindow(), 1);

  // The first banner has run its course by about 2.6 seconds, so 3.1 is half a second into the
  // second one, the same point at which the first was checked.
  Frame second = renderAt(2.6 + 0.5);
  EXPECT_EQ(second.find("Consistent"), nullptr);
  EXPECT_NE(second.find("org.example.unknown"), nullptr);
  EXPECT_EQ(renderAt(6).find("org.example.unknown"), nullptr);
  EXPECT_EQ(bannersInWindow(), 0);
}

TEST_F(BannerTest, WithoutAWindowTheReportStillCompletes) {
  window.reset();
  bool called = false;
  auto achievement = Achievement::initWithIdentifier("c.casual");
  achievement->setPercentComplete(100);
  achievement->setShowsCompletionBanner(true);
  achievement->reportAchievementWithCompletionHandler([&](const std::optional<Error>& error) {
    called = true;
    EXPECT_FALSE(error);
  });
  harness.advance(3);
  // The expectation inside the handler proves nothing if the handler never runs, so the call
  // itself is checked too.
  EXPECT_TRUE(called);
}

}  // namespace
