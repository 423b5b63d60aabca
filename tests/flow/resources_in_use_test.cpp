// The whole game, played through every screen, finds every image, sound and text it asks for: a
// resource renamed on one side only cannot slip through.

#include <gtest/gtest.h>

#include "app/PopsheetAppDelegate.h"
#include "flow/MainViewController.h"
#include "kit/audio/SystemSound.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "playfield/GameView.h"
#include "scores/EndGame.h"
#include "scores/EnterHighScore.h"

namespace {

TEST(ResourcesInUse, EveryScreenFindsItsImagesSoundsAndTexts) {
  kit::backend::headless::Harness harness;
  kit::graphics::Image::clearCache();
  auto app = std::make_unique<popsheet::PopsheetAppDelegate>();
  app->applicationDidFinishLaunching();
  auto& controller = *app->mainController();
  EXPECT_EQ(kit::audio::registeredSoundCount(), 9u);
  // A round with pops of every worth, the badges, re-inflation, ticks and the horn.
  auto* field = controller.gameView();
  for (const char* sound : {"Inflate", "SillyPop_1", "pop1", "pop2", "pop3", "horn", "bonus2", "gun", "tickin2"}) {
    field->playSound(sound);
  }
  harness.advance(1);
  for (double x : {32.0, 134.0, 236.0}) harness.tap(x, 93);
  harness.render();
  harness.advance(44);
  // The board with the name panel (the table is the built-in one, so 61 points enter it).
  controller.highScoreView()->setFinalScore(61);
  controller.getHighScoreNameIfNecessary();
  harness.advance(2);
  harness.render();
  harness.keyReturn();
  harness.advance(1);
  harness.render();
  // The share sheet and the leaderboard.
  controller.highScoreView()->share();
  harness.advance(1);
  harness.render();
  controller.presentedViewController()->dismissViewControllerAnimated(false);
  controller.highScoreView()->showLeaderboard();
  harness.advance(1);
  harness.render();

  auto played = harness.sounds();
  std::set<std::string> distinct(played.begin(), played.end());
  EXPECT_EQ(distinct.size(), 9u);
  for (const auto& line : harness.log()) {
    EXPECT_EQ(line.find("Could not load the image"), std::string::npos) << line;
    EXPECT_EQ(line.find("Unknown sound"), std::string::npos) << line;
    EXPECT_EQ(line.find("is not available"), std::string::npos) << line;  // a font
  }
  EXPECT_TRUE(kit::foundation::Bundle::mainBundle().missingKeys().empty())
      << *kit::foundation::Bundle::mainBundle().missingKeys().begin();
  app.reset();
}

}  // namespace
