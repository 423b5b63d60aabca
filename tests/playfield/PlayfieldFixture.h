#pragma once
// Shared by the play field's tests: the headless harness with a window on its screen, scripted random
// streams (the outcomes' and the pictures', installed for the test's lifetime, empty until a test
// pushes draws), and helpers to
// find and touch the views by where they are on screen.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Random.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "playfield/BubbleView.h"
#include "playfield/GameView.h"

namespace popsheet::test {

class PlayfieldTest : public ::testing::Test {
 protected:
  using Harness = kit::backend::headless::Harness;

  PlayfieldTest() : PlayfieldTest(Harness::Options{}) {}
  // These tests count every draw of the random source: no frames but those a test asks for.
  explicit PlayfieldTest(Harness::Options options) : harness(withoutFrames(options)) { window->makeKeyAndVisible(); }
  static Harness::Options withoutFrames(Harness::Options options) {
    options.drawsFrames = false;
    return options;
  }

  // The middle of VIEW on the screen (what a finger touches).
  static kit::graphics::Point onScreen(const kit::ui::View& view) {
    return view.convertPointToView(view.bounds().center(), nullptr);
  }
  void tap(const kit::ui::View& view) { harness.tap(onScreen(view)); }

  // The virtual clock as dates read it.
  static double clockNow() { return kit::foundation::Clock::current().now(); }

  // Trace lines of sounds and notifications ("40.000 sound tickin2") from time FROM on.
  std::vector<std::string> soundsAndNotifications(double from = 0) const {
    std::vector<std::string> out;
    for (const auto& line : harness.trace()) {
      double t = std::stod(line.substr(0, line.find(' ')));
      bool wanted = line.find(" sound ") != std::string::npos || line.find(" notify ") != std::string::npos;
      if (wanted && t >= from - 1e-9) out.push_back(line);
    }
    return out;
  }

  Harness harness;
  kit::ScriptedRandom random{{}};
  kit::ScriptedRandom pictures{{}, kit::RandomStream::Picture};
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds());
};

// With a board on the screen at the application frame (below the status bar), made by makeGame so
// that a test can prepare the world first.
class BoardTest : public PlayfieldTest {
 protected:
  using PlayfieldTest::PlayfieldTest;

  GameView& makeGame() {
    game = std::make_shared<GameView>(kit::ui::Screen::applicationFrame());
    window->addSubview(game);
    return *game;
  }

  std::vector<BubbleView*> bubbles() const {
    std::vector<BubbleView*> out;
    for (auto& view : game->subviews()) {
      if (auto* bubble = dynamic_cast<BubbleView*>(view.get())) out.push_back(bubble);
    }
    return out;
  }
  // The bubble whose frame in the board starts at (X, Y).
  BubbleView* bubbleAt(double x, double y) const {
    for (auto* bubble : bubbles()) {
      if (bubble->frame().origin == kit::graphics::Point{x, y}) return bubble;
    }
    return nullptr;
  }

  // Pops BUBBLE by touch with the draws a (plain sound), b (5X), c (2X) and the delay draw.
  void popWith(BubbleView& bubble, long a, long b, long c, long delay) {
    random.push({a, b, c, delay});
    tap(bubble);
  }
  // The three kinds of pop, each re-inflating after DELAY draw + 2 seconds.
  void popPlain(BubbleView& bubble, long delay = 0) { popWith(bubble, 0, 1, 1, delay); }
  void popDouble(BubbleView& bubble, long delay = 0) { popWith(bubble, 0, 1, 0, delay); }
  void popFive(BubbleView& bubble, long delay = 0) { popWith(bubble, 0, 0, 1, delay); }

  std::shared_ptr<GameView> game;
};

}  // namespace popsheet::test
