#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kit/backend/headless/Replay.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Canvas.h"
#include "kit/ui/ViewAnimation.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

using kit::backend::headless::parseReplayScript;
using Kind = kit::backend::headless::ReplayCommand::Kind;

namespace {

TEST(ReplayScript, ParsesEveryCommandWithCommentsAndBlankLines) {
  std::string error;
  auto commands = parseReplayScript(
      "# a round\n"
      "\n"
      "wait 0.5\n"
      "tap 30 93   # first bubble\n"
      "down 2 10 20\r\n"
      "move 2 11.5 21\n"
      "up 2 12 22\n"
      "type Ann # not a comment: typed\n"
      "type \n"
      "key return\n"
      "key backspace\n"
      "screenshot board-1\n"
      "quit\n",
      &error);
  ASSERT_TRUE(commands) << error;
  std::vector<Kind> kinds;
  for (auto& c : *commands) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Wait, Kind::Tap, Kind::Down, Kind::Move, Kind::Up, Kind::Type, Kind::Type,
                                      Kind::KeyReturn, Kind::KeyBackspace, Kind::Screenshot, Kind::Quit}));
  EXPECT_DOUBLE_EQ((*commands)[0].seconds, 0.5);
  EXPECT_EQ((*commands)[1].point.y, 93);
  EXPECT_EQ((*commands)[3].touch, 2);
  EXPECT_DOUBLE_EQ((*commands)[3].point.x, 11.5);
  EXPECT_EQ((*commands)[5].text, "Ann # not a comment: typed");
  EXPECT_EQ((*commands)[6].text, "");
  EXPECT_EQ((*commands)[9].text, "board-1");
  EXPECT_EQ((*commands)[9].line, 12);
}

TEST(ReplayScript, RefusesBadLinesWithTheirNumber) {
  struct Case {
    const char* script;
    const char* error;
  };
  std::vector<Case> cases = {
      {"wait\n", "line 1: wait takes seconds, 0 or more"},
      {"wait -1\n", "line 1: wait takes seconds, 0 or more"},
      {"wait nan\n", "line 1: wait takes seconds, 0 or more"},
      {"tap 1\n", "line 1: tap takes X Y"},
      {"wait 1\ntap 1 2 3\n", "line 2: tap takes X Y"},
      {"down x 1 2\n", "line 1: down takes N X Y"},
      {"key hyper\n", "line 1: key takes a NAME such as left, space, tab, shift+tab, return or ctrl+a"},
      {"key ctrl+\n", "line 1: key takes a NAME such as left, space, tab, shift+tab, return or ctrl+a"},
      {"key left right\n", "line 1: key takes a NAME such as left, space, tab, shift+tab, return or ctrl+a"},
      {"screenshot ../../etc/x\n", "line 1: screenshot takes a NAME of letters, digits, '.', '_' and '-'"},
      {"screenshot a/b\n", "line 1: screenshot takes a NAME of letters, digits, '.', '_' and '-'"},
      {"screenshot ..\n", "line 1: screenshot takes a NAME of letters, digits, '.', '_' and '-'"},
      {"jump 1\n", "line 1: unknown command 'jump'"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseReplayScript(c.script, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
}

}  // namespace

namespace {

TEST(ReplayStartDate, ReadsISODatesInUTCAndRefusesTheRest) {
  using kit::backend::headless::parseStartDate;
  const struct {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"1970-01-01", 0},
      {"2026-12-18", 1797552000},
      {"2026-12-18T13:05", 1797552000 + 13 * 3600 + 5 * 60},
      {"2026-12-18T13:05:30Z", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2026-12-18 13:05:30", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2026-12-18T14:05:30+01:00", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2026-12-18T12:35:30-00:30", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2024-02-29", 1709164800},
      {"2025-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-18T24:00", std::nullopt},
      {"2026-12-18T13", std::nullopt},
      {"2026-12-18T13:05:30.5Z", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"18/12/2026", std::nullopt},
      {"2026-12-18Z ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseStartDate(c.text), c.seconds);
  }
}

}  // namespace

// ---- the harness's frames ----

namespace {

using kit::backend::headless::Harness;

class CountingView final : public kit::ui::View {
 public:
  using View::View;
  void drawRect(kit::graphics::Rect rect) override {
    drawnAt.push_back(Harness::current()->now());
    kit::ui::currentContext()->setFillColor(kit::graphics::Color::colorWithRed(1, 0, 0, 1));
    kit::ui::currentContext()->fillRect(rect);
  }
  std::vector<double> drawnAt;
};

// Dirty views are drawn at frame times as in the window, whether or not anyone looks; an idle game
// draws no frame however long it waits; a screenshot draws nothing.
TEST(HeadlessFrames, DrawDirtyViewsAtTheirFramesAndNothingWhileIdle) {
  Harness harness;
  auto window = std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds());
  auto view = std::make_shared<CountingView>(kit::graphics::Rect(0, 20, 100, 100));
  window->addSubview(view);
  window->makeKeyAndVisible();
  harness.advance(0);
  EXPECT_EQ(view->drawnAt, (std::vector<double>{0}));

  int frames = harness.framesDrawn();
  harness.advance(45);
  EXPECT_EQ(harness.framesDrawn(), frames) << "nothing changed, nothing moved";

  // A change at a timer is drawn in the frame that follows it at once (the last frame is long past);
  // a second change within 1/60 s waits for the next frame.
  kit::foundation::RunLoop::main().performSelector([&] { view->setNeedsDisplay(); }, 10.005);
  kit::foundation::RunLoop::main().performSelector([&] { view->setNeedsDisplay(); }, 10.010);
  harness.advance(20);
  ASSERT_EQ(view->drawnAt.size(), 3u);
  EXPECT_NEAR(view->drawnAt[1], 55.005, 1e-6);
  EXPECT_NEAR(view->drawnAt[2], 55.005 + 1.0 / 60, 1e-6);

  view->setNeedsDisplay();
  auto shot = harness.composite();
  EXPECT_TRUE(shot.image);
  EXPECT_EQ(view->drawnAt.size(), 3u) << "a screenshot only blends what is drawn";
  harness.advance(0);
  EXPECT_EQ(view->drawnAt.size(), 4u) << "the frame due now draws it";

  // While something moves, time stops at every frame: 60 a second.
  frames = harness.framesDrawn();
  kit::ui::ViewAnimation::beginAnimations("slide");
  kit::ui::ViewAnimation::setAnimationDuration(1.0);
  view->setCenter({200, 200});
  kit::ui::ViewAnimation::commitAnimations();
  harness.advance(2);
  EXPECT_NEAR(harness.framesDrawn() - frames, 60, 2);
}

}  // namespace
