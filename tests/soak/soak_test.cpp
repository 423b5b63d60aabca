// Two hundred rounds in virtual time with random taps and names: the table stays sorted and at most
// five long, the lifetime total equals the bubbles popped, and every round's record verifies.

#include <gtest/gtest.h>

#include <random>

#include "app/PopsheetAppDelegate.h"
#include "flow/MainViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Preferences.h"
#include "kit/ui/Button.h"
#include "playfield/GameView.h"
#include "scores/EndGame.h"
#include "scores/EnterHighScore.h"
#include "scores/HighScoreTable.h"
#include "verify/RoundVerifier.h"

namespace {

TEST(Soak, TwoHundredRoundsKeepTheTableAndTheTotalRight) {
  kit::backend::headless::Harness harness;
  auto app = std::make_unique<popsheet::PopsheetAppDelegate>();
  app->applicationDidFinishLaunching();
  auto& controller = *app->mainController();
  // The fixed seed repeats the same run each time with one standard library; the distributions may
  // draw differently in another.
  std::mt19937 rng(20261218);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const std::vector<std::string> names = {"Ann", "CLEAR", "", "Zoë", "名前", "a very long name indeed, longer", "clear",
                                          "\xF0\x9F\x8E\x88 balloon"};
  long long popped = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // The round: taps spread over its 45 seconds, some on bubbles, some between them.
    int taps = std::uniform_int_distribution<int>(0, 120)(rng);
    double elapsed = 0;
    for (int i = 0; i < taps; ++i) {
      // Each step is at most 44 / (taps + 1), so together they stay under 44 seconds and each tap
      // falls inside the round: 120 taps take at most 120 * 0.364, about 43.6 seconds.
      double step = uniform(0, 44.0 / (taps + 1));
      harness.advance(step);
      elapsed += step;
      harness.tap(uniform(0, 320), uniform(20, 480));
    }
    popped += controller.gameView()->popCount();
    int pops = controller.gameView()->popCount();
    // Fills up what the random steps left of the 45 seconds, and a hundredth more so that the end
    // is passed.
    harness.advance(45.0 - elapsed + 0.01);  // Game Over
    ASSERT_EQ(harness.rounds().size(), static_cast<std::size_t>(round + 1));
    auto replay = popsheet::verify::verifyRoundRecord(harness.rounds().back().record);
    ASSERT_TRUE(replay.ok) << replay.error;
    ASSERT_EQ(replay.pops, pops);
    harness.advance(2.0);                    // the flip and the Play Again button
    // The panel is there only when the score asks for a name. Its field is emptied first, so that
    // the typed text alone makes the name.
    if (auto* panel = controller.enterScore()) {
      panel->nameField->setText("");
      harness.type(names[rng() % names.size()]);
      if (rng() % 4 == 0) harness.keyBackspace();
      harness.keyReturn();
      harness.advance(1.0);
      ASSERT_EQ(controller.enterScore(), nullptr);
    }
    const auto& table = controller.highScoreView()->highScores();
    ASSERT_LE(table.size(), 5u);
    for (std::size_t i = 1; i < table.size(); ++i) {
      // A row without a score counts as 0. A table of no rows or one row passes without a
      // comparison.
      ASSERT_GE(popsheet::HighScoreTable::score(table[i - 1]).value_or(0),
                popsheet::HighScoreTable::score(table[i]).value_or(0));
    }
    // popped adds up over all rounds so far, and the stored total has to keep pace.
    ASSERT_EQ(kit::foundation::Preferences::standardUserDefaults().integerForKey("totalBubbles").value_or(0), popped);
    int playAgainButtons = 0;
    for (auto& v : controller.highScoreView()->subviews()) {
      auto* b = dynamic_cast<kit::ui::Button*>(v.get());
      // b is null for a view that is no button. A button left over from an earlier round would
      // make the count 2.
      playAgainButtons += b && b->titleForState(kit::ui::ControlStateNormal) == "Play Again";
    }
    ASSERT_EQ(playAgainButtons, 1);
    harness.tap(160, 291 + 19 + 20);  // Play Again
    harness.advance(1.0);
    ASSERT_EQ(controller.gameView()->popCount(), 0);
  }
  app.reset();
}

}  // namespace
