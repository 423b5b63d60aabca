// The game from launch through rounds and boards, on the headless backend in virtual time.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/PopsheetAppDelegate.h"
#include "flow/MainViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Preferences.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "playfield/GameView.h"
#include "scores/EndGame.h"
#include "scores/EnterHighScore.h"

using kit::backend::headless::Harness;
using popsheet::MainViewController;

namespace {

class RoundTest : public ::testing::Test {
 protected:
  Harness harness;
  std::unique_ptr<popsheet::PopsheetAppDelegate> app = std::make_unique<popsheet::PopsheetAppDelegate>();

  void SetUp() override { app->applicationDidFinishLaunching(); }
  void TearDown() override { app.reset(); }

  MainViewController& controller() { return *app->mainController(); }
  popsheet::EndGame& board() { return *controller().highScoreView(); }
  // The Play Again button: the board's one subview that is a button with that title.
  std::vector<kit::ui::Button*> playAgainButtons() {
    std::vector<kit::ui::Button*> out;
    for (auto& v : board().subviews()) {
      auto* b = dynamic_cast<kit::ui::Button*>(v.get());
      if (b && b->titleForState(kit::ui::ControlStateNormal) == "Play Again") out.push_back(b);
    }
    return out;
  }
  // Lines of the trace from time FROM on, without their times.
  std::vector<std::string> traceSince(double from, const std::string& kind = "") {
    std::vector<std::string> out;
    for (auto& line : harness.trace()) {
      double t = std::stod(line.substr(0, line.find(' ')));
      std::string rest = line.substr(line.find(' ') + 1);
      if (t + 1e-9 >= from && (kind.empty() || rest.starts_with(kind))) out.push_back(line);
    }
    return out;
  }
  static std::string timeText(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", t);
    return buf;
  }
  // Pops the first bubble of each column (screen points).
  void popSome() {
    for (double x : {32.0, 83.0, 134.0, 185.0, 236.0, 287.0}) harness.tap(x, 93 + (x == 83 || x == 185 || x == 287 ? 29 : 0));
  }
};

// The launch makes only what the first frame shows: the board (and the competition file it asks
// for) comes a few seconds into the first round, well before the round's end draws it ahead.
TEST_F(RoundTest, TheBoardIsMadeInTheFirstRoundNotAtLaunch) {
  EXPECT_FALSE(controller().boardIsBuilt());
  EXPECT_TRUE(harness.traceOf("http").empty());
  harness.advance(2.9);
  EXPECT_FALSE(controller().boardIsBuilt());
  harness.advance(0.2);
  ASSERT_TRUE(controller().boardIsBuilt());
  auto asked = traceSince(0, "http");
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(asked[0].starts_with("3.000 http get ")) << asked[0];
  EXPECT_NE(asked[0].find("competitions"), std::string::npos) << asked[0];
  EXPECT_EQ(board().window(), nullptr);
  EXPECT_FALSE(controller().getProButton()->isEnabled());
  // The round ends on that board as ever.
  harness.advance(45);
  EXPECT_NE(board().window(), nullptr);
}

TEST_F(RoundTest, LaunchBlocksTouchesUntilTheFirstCountdownStartsAndKeepsTheBoardAway) {
  EXPECT_EQ(harness.traceOf("touches"), (std::vector<std::string>{"touches ignore 1", "touches allow 0"}));
  EXPECT_EQ(harness.traceOf("sound"), (std::vector<std::string>{"sound gunshot"}));
  EXPECT_FALSE(kit::ui::Application::sharedApplication().isIgnoringInteractionEvents());
  EXPECT_EQ(board().window(), nullptr);
  EXPECT_FALSE(controller().getProButton()->isEnabled());
  EXPECT_EQ(controller().gameLayer()->subviews().size(), 1u);
  EXPECT_EQ(app->window()->frame(), kit::ui::Screen::bounds());
  EXPECT_FALSE(controller().shouldAutorotateToInterfaceOrientation(2));
  EXPECT_TRUE(controller().shouldAutorotateToInterfaceOrientation(1));
}

TEST_F(RoundTest, EndOfRoundFlipsToTheBoardAndPlayAgainStartsTheNextRound) {
  harness.advance(1.0);
  popSome();
  int popped = controller().gameView()->popCount();
  EXPECT_EQ(popped, 6);
  harness.advance(44.0);  // 45 s after launch
  auto end = traceSince(45.0);
  auto horns = traceSince(45.0, "sound horn");
  EXPECT_EQ(horns.size(), 2u);
  EXPECT_NE(std::find(end.begin(), end.end(), "45.000 touches ignore 1"), end.end());
  auto notify = traceSince(45.0, "notify Game Over");
  ASSERT_EQ(notify.size(), 1u);
  EXPECT_EQ(notify[0].substr(0, 24), "45.000 notify Game Over ");
  EXPECT_EQ(controller().gameLayer()->subviews()[0].get(), static_cast<kit::ui::View*>(&board()));
  EXPECT_EQ(kit::foundation::Preferences::standardUserDefaults().integerForKey("totalBubbles"), popped);

  harness.advance(0.3);
  EXPECT_EQ(traceSince(45.3, "touches"), (std::vector<std::string>{"45.300 touches allow 0"}));
  harness.advance(0.55);  // 45.85: the flip has ended
  EXPECT_TRUE(controller().getProButton()->isEnabled());
  ASSERT_EQ(playAgainButtons().size(), 1u);
  auto* button = playAgainButtons()[0];
  EXPECT_EQ(board().subviews()[0].get(), static_cast<kit::ui::View*>(button));  // beneath everything
  harness.advance(0.5);
  EXPECT_EQ(button->layer().presentationOpacity(), 0.0);
  harness.advance(0.25);
  EXPECT_GT(button->layer().presentationOpacity(), 0.2);
  harness.advance(0.25);
  EXPECT_EQ(button->layer().presentationOpacity(), 1.0);

  // A qualifying score asks for a name first; store one to reach the button.
  if (controller().enterScore()) {
    harness.type("Ann");
    harness.keyReturn();
    harness.advance(1.0);
  }
  ASSERT_EQ(controller().enterScore(), nullptr);
  double tapAt = harness.now();
  harness.tap(160, 291 + 19 + 20);
  harness.tap(160, 291 + 19 + 20);  // a second tap during the flip back does nothing
  EXPECT_TRUE(playAgainButtons().empty());
  EXPECT_FALSE(controller().getProButton()->isEnabled());
  harness.advance(0.999);
  EXPECT_TRUE(kit::ui::Application::sharedApplication().isIgnoringInteractionEvents());
  harness.advance(0.001);
  // The block lasts until the next countdown starts, when the flip back ends with the starting gun.
  auto touches = traceSince(tapAt, "touches");
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_NE(touches[0].find("touches ignore 1"), std::string::npos);
  EXPECT_EQ(touches[1], kit::format("%s touches allow 0", timeText(tapAt + 1.0)));
  EXPECT_EQ(traceSince(tapAt, "sound"), (std::vector<std::string>{kit::format("%s sound gunshot", timeText(tapAt + 1.0))}));
  EXPECT_EQ(controller().gameView()->popCount(), 0);
}

TEST_F(RoundTest, ScoreBelowAFullTableShowsNoPanelAndAsksForSignInAtOnce) {
  harness.advance(45.0);  // no pops: 0 points against the built-in table
  EXPECT_EQ(controller().enterScore(), nullptr);
  EXPECT_EQ(board().positionForScore(), -1);
}

}  // namespace
