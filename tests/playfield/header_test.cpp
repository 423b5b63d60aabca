// The score header: the 45-second countdown with its ticks, the horn and "Game Over", and what the
// strip draws while a round runs and after it. Also the picture of a round in progress.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Image.h"
#include "playfield/GameView.h"
#include "playfield/ScoreView.h"
#include "tests/playfield/PlayfieldFixture.h"
#include "tests/support/TempDir.h"

namespace popsheet::test {
namespace {

using kit::foundation::NotificationCenter;
using kit::graphics::Color;
using kit::graphics::DrawnText;
using kit::graphics::Rect;

// Runs whole rounds by advancing the harness's time, then compares what comes out: recorded sounds
// and notifications, the score view's state, and the texts of a rendered frame. Pops feed the
// points total, time feeds the countdown, and the end of a round hands the total to observers.
// Rendering also settles pending redraw requests, so the order of rendering, advancing and
// checking matters wherever a test looks at those requests or at content versions.
class HeaderTest : public BoardTest {
 protected:
  // The default centre outlives a test, and the observer block below captures that test's locals
  // by reference. Left registered, it would run on a later round's "Game Over" with dangling
  // references.
  ~HeaderTest() override { NotificationCenter::defaultCenter().removeObserver(this); }

  // The texts drawn in the header's strip (screen y 20 to 62), in drawing order.
  std::vector<DrawnText> headerTexts() {
    std::vector<DrawnText> out;
    for (const auto& t : harness.render().texts) {
      // The range is half-open, so a text whose box starts at y = 62 already belongs to the field
      // below.
      if (t.layoutRect.minY() >= 20 && t.layoutRect.minY() < 62) out.push_back(t);
    }
    return out;
  }
  // Renders a frame through headerTexts, so a call here also settles redraw requests.
  std::vector<std::string> headerStrings() {
    std::vector<std::string> out;
    for (const auto& t : headerTexts()) out.push_back(t.text);
    return out;
  }
};

TEST_F(HeaderTest, ARoundTicksInItsLastFiveSecondsAndEndsWithTheHornAndGameOverAtFortyFive) {
  // Each starting value differs from what the test expects, so an observer that is never called,
  // or a field that is never filled in, fails the checks.
  struct Seen {
    int calls = 0;
    kit::foundation::Value userInfo;
    const void* object = nullptr;
    int secondsRemaining = -1;
    bool countdownRunning = true;
    bool redrawRequested = true;
  } seen;
  makeGame();
  ScoreView* header = game->theScore.get();
  // The strip, or a number on it (each number is a view of its own), is to be drawn again.
  auto redrawAsked = [header] {
    const auto& numbers = header->subviews();
    return header->needsDisplay() ||
           std::any_of(numbers.begin(), numbers.end(), [](const auto& number) { return number->needsDisplay(); });
  };
  // The state is copied inside the callback because the test is about the moment of the post: the
  // countdown is already gone, but no redraw has been asked for yet. After advance returns, that
  // moment can no longer be observed.
  NotificationCenter::defaultCenter().addObserver(this, [&](const kit::foundation::Notification& n) {
    ++seen.calls;
    seen.userInfo = n.userInfo;
    seen.object = n.object;
    seen.secondsRemaining = header->secondsRemaining;
    seen.countdownRunning = header->countdown != nullptr;
    seen.redrawRequested = redrawAsked();
  }, "Game Over");

  // 5 + 2 + 1 points from three bubbles; each is whole again long before the end.
  popFive(*bubbleAt(3, 44));
  popDouble(*bubbleAt(3, 103));
  popPlain(*bubbleAt(3, 162));

  // Together the two steps make exactly 1 s, which pins the first change to the full second and
  // not to the start.
  harness.advance(0.999);
  EXPECT_EQ(header->secondsRemaining, 45);
  harness.advance(0.001);
  EXPECT_EQ(header->secondsRemaining, 44) << "the first change comes one second after the start";

  // This reaches 44.5 s, between the ticks at 44 and 45. The render settles the request left by
  // the tick at 44, so one seen later can only come from the end of the round.
  harness.advance(43.5);
  harness.render();  // draws the header, so a new redraw request can be seen
  ASSERT_FALSE(redrawAsked());
  harness.advance(0.5);

  // At 40 to 44 s the seconds remaining are 5 down to 1, one tick each. At 45 s they reach 0, and
  // the horn sounds instead of a sixth tick, before the notification is posted.
  EXPECT_EQ(soundsAndNotifications(39), (std::vector<std::string>{
                                             "40.000 sound tickin2",
                                             "41.000 sound tickin2",
                                             "42.000 sound tickin2",
                                             "43.000 sound tickin2",
                                             "44.000 sound tickin2",
                                             "45.000 sound horn",
                                             "45.000 notify Game Over {\"finalScore\":8}",
                                         }));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.object, header);
  ASSERT_TRUE(seen.userInfo.contains("finalScore"));
  EXPECT_TRUE(seen.userInfo["finalScore"].is_number_integer());
  EXPECT_EQ(seen.userInfo.size(), 1u);
  EXPECT_EQ(seen.secondsRemaining, 0);
  EXPECT_FALSE(seen.countdownRunning) << "stopped before the post";
  EXPECT_FALSE(seen.redrawRequested) << "observers hear of it before the redraw is asked for";
  EXPECT_TRUE(redrawAsked());
  EXPECT_EQ(game->popCount(), 3) << "the final score sums points, not bubbles";

  // Nothing more: the countdown has stopped.
  harness.clearRecords();
  harness.advance(60);
  EXPECT_TRUE(harness.traceOf("notify").empty());
  EXPECT_EQ(std::count(harness.sounds().begin(), harness.sounds().end(), "tickin2"), 0);
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(HeaderTest, TheNextRoundCountsFromZeroAgain) {
  makeGame();
  popFive(*bubbleAt(3, 44));
  harness.advance(45);
  harness.advance(3);
  game->resetGame();
  game->startGame();
  EXPECT_EQ(game->theScore->totalPopped(), 0);
  EXPECT_EQ(game->theScore->secondsRemaining, 45);
  // Drops the first round's ticks and notification, so the counts below cover the second round
  // alone. A first countdown still running would add ticks to the five.
  harness.clearRecords();
  harness.advance(45);
  auto notes = harness.traceOf("notify");
  EXPECT_EQ(notes, std::vector<std::string>{"notify Game Over {\"finalScore\":0}"});
  EXPECT_EQ(std::count(harness.sounds().begin(), harness.sounds().end(), "tickin2"), 5) << "one countdown, not two";
}

TEST_F(HeaderTest, TheStripShowsTheLabelsInWhiteAndTheNumbersInOrangeWhileARoundRuns) {
  makeGame();
  auto texts = headerTexts();
  // Stops the test here on a wrong count, since the loop below indexes four texts.
  ASSERT_EQ(texts.size(), 4u);
  const Color orange = Color::colorWithRed(1.0, 0.61, 0.0, 1.0);
  const struct {
    const char* text;
    Rect layout;  // on screen
    const char* font;
    double size;
    Color color;
    bool atPoint;
  } expected[] = {
      {"POPPED", Rect(0, 36, 90, 30), "SignPainter-HouseBrush", 16, Color::whiteColor(), false},
      {"SECONDS REMAINING", Rect(0, 36, 272, 30), "SignPainter-HouseBrush", 16, Color::whiteColor(), false},
      {"0", Rect(94, 33, 0, 0), "DBLCDTempBlack", 22, orange, true},
      {"45", Rect(277, 33, 0, 0), "DBLCDTempBlack", 22, orange, true},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].text);
    const auto& t = texts[i];
    EXPECT_EQ(t.text, expected[i].text);
    EXPECT_EQ(t.fontName, expected[i].font);
    EXPECT_EQ(t.fontSize, expected[i].size);
    EXPECT_TRUE(t.color.isClose(expected[i].color, 1e-9));
    EXPECT_EQ(t.atPoint, expected[i].atPoint);
    // A text drawn at a point is compared by its origin alone, so the zero sizes in the table take
    // no part.
    if (expected[i].atPoint) {
      EXPECT_EQ(t.layoutRect.origin, expected[i].layout.origin);
    } else {
      EXPECT_EQ(t.layoutRect, expected[i].layout);
      EXPECT_NEAR(t.rect.maxX(), expected[i].layout.maxX(), 0.5) << "right-aligned, ending at the box's edge";
    }
  }

  // Taken after headerTexts has rendered, and compared after headerStrings has rendered again, so
  // a redraw of the strip in between would show. The new numbers are 5 + 1 = 6 points and 45 - 1 =
  // 44 seconds.
  const auto strip = game->theScore->contentVersion();
  popFive(*bubbleAt(3, 44));
  popPlain(*bubbleAt(3, 103));
  harness.advance(1);
  EXPECT_EQ(headerStrings(), (std::vector<std::string>{"POPPED", "SECONDS REMAINING", "6", "44"}));
  EXPECT_EQ(game->theScore->contentVersion(), strip) << "pops and ticks redraw their numbers, not the strip";
}

TEST_F(HeaderTest, AfterTheRoundTheStripShowsTheLabelsButNoNumbers) {
  makeGame();
  popPlain(*bubbleAt(3, 44));
  harness.advance(44);
  // The first "1" is the points and the second the seconds left, one second before both disappear.
  EXPECT_EQ(headerStrings(), (std::vector<std::string>{"POPPED", "SECONDS REMAINING", "1", "1"}));
  harness.advance(1);
  EXPECT_EQ(headerStrings(), (std::vector<std::string>{"POPPED", "SECONDS REMAINING"}));
  harness.advance(10);
  EXPECT_EQ(headerStrings(), (std::vector<std::string>{"POPPED", "SECONDS REMAINING"}));
}

// A round in progress at 2x: a few bubbles popped, a 2X badge halfway through its fade, the header
// counting. Written to $POPSHEET_SHOTS_DIR/playfield.png when that is set.
TEST_F(HeaderTest, APictureOfARoundInProgress) {
  makeGame();
  harness.advance(20);
  popPlain(*bubbleAt(3, 103), 9);
  popFive(*bubbleAt(105, 221), 9);
  popPlain(*bubbleAt(207, 280), 9);
  popPlain(*bubbleAt(156, 132), 9);
  // By the time of the shot the first four pops are 2.9 s old, so the 5X badge, which fades in 1.2
  // s, is gone. The 2X badge is 0.5 s into its fade, at an opacity of about 0.58.
  harness.advance(2.4);
  popPlain(*bubbleAt(54, 250), 9);
  popDouble(*bubbleAt(156, 309), 9);
  popPlain(*bubbleAt(258, 191), 9);
  harness.advance(0.5);
  // One pick for each of the seven popped bubbles, queued just before the render that uses them. A
  // pick modulo 5 selects the picture, 0 giving Popped_1 and 4 giving Popped_5, so all five
  // appear.
  pictures.push({0, 3, 1, 4, 2, 0, 1});  // the popped pictures

  TempDir scratch("popsheet-shot");
  const char* dir = std::getenv("POPSHEET_SHOTS_DIR");
  // Both branches must be a const char*; the path copies the characters within the same
  // expression.
  std::filesystem::path file = std::filesystem::path(dir ? dir : scratch.path().c_str()) / "playfield.png";
  ASSERT_TRUE(harness.screenshot(file));
  auto shot = kit::graphics::Image::imageWithContentsOfFile(file);
  ASSERT_TRUE(shot);
  // The 320 by 480 point screen at two pixels per point.
  EXPECT_EQ(shot->pixelWidth(), 640);
  EXPECT_EQ(shot->pixelHeight(), 960);
  // Points are 1 + 5 + 1 + 1 before the pause and 1 + 2 + 1 after it, 12 in all. At 22.9 s, 22
  // whole seconds have passed, leaving 23.
  EXPECT_EQ(headerStrings(), (std::vector<std::string>{"POPPED", "SECONDS REMAINING", "12", "23"}));
}

}  // namespace
}  // namespace popsheet::test
