// One bubble on its own, with a delegate that records what the bubble asks of the board: what a pop
// is worth and which sound it asks for, the 2X odds by the time since the bubble last re-inflated,
// the re-inflation delay, the badge and the reset.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "playfield/BubbleView.h"
#include "tests/playfield/PlayfieldFixture.h"

namespace popsheet::test {
namespace {

using kit::graphics::Rect;
using Calls = std::vector<std::string>;

class RecordingDelegate : public BubbleDelegate {
 public:
  void pop(int points) override { calls.push_back("pop " + std::to_string(points)); }
  void playSound(const std::string& name) override { calls.push_back("sound " + name); }
  Calls calls;
};

class BubbleTest : public PlayfieldTest {
 protected:
  BubbleTest() {
    root->addSubview(bubble);
    window->addSubview(root);
    bubble->setDelegate(&delegate);
  }

  void popWith(long a, long b, long c, long delay) {
    random.push({a, b, c, delay});
    tap(*bubble);
  }
  // A plain pop that re-inflates 2 s later (c = 1 misses every divisor but 1).
  void popPlain() { popWith(0, 1, 1, 0); }
  // Pops, lets the bubble re-inflate by its timer, and returns the time of the re-inflation.
  double popAndReinflate() {
    popPlain();
    harness.advance(2);
    EXPECT_FALSE(bubble->popped);
    return clockNow();
  }

  RecordingDelegate delegate;  // outlives the bubble
  std::shared_ptr<kit::ui::View> root = std::make_shared<kit::ui::View>(kit::ui::Screen::applicationFrame());
  std::shared_ptr<BubbleView> bubble = std::make_shared<BubbleView>(Rect(3, 44, 58, 58));
};

// --- what a pop is worth ---

struct OutcomeCase {
  const char* name;
  long a, b, c;
  Calls calls;        // of the delegate, in order
  const char* badge;  // nullptr: none
};

TEST_F(BubbleTest, APopIsWorthFiveTwoOrOneFirstMatchWinning) {
  const OutcomeCase cases[] = {
      {"plain, a mod 3 = 0", 0, 1, 1, {"pop 1", "sound pop1"}, nullptr},
      {"plain, a mod 3 = 1", 4, 1, 1, {"pop 1", "sound pop2"}, nullptr},
      {"plain, a mod 3 = 2", 5, 1, 1, {"pop 1", "sound pop3"}, nullptr},
      {"5X: b mod 37 = 0", 0, 74, 1, {"pop 5", "sound SillyPop_1"}, "5X.png"},
      {"b = 36 is no 5X", 0, 36, 1, {"pop 1", "sound pop1"}, nullptr},
      {"2X: c mod 25 = 0", 1, 38, 50, {"pop 2", "sound bonus2"}, "2X.png"},
      {"5X and 2X both hit: 5 wins", 0, 37, 25, {"pop 5", "sound SillyPop_1"}, "5X.png"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto bubble = std::make_shared<BubbleView>(Rect(3, 44, 58, 58));
    bubble->setDelegate(&delegate);
    root->addSubview(bubble);
    delegate.calls.clear();
    std::size_t before = random.drawn();

    popWith(tc.a, tc.b, tc.c, 0);

    EXPECT_EQ(delegate.calls, tc.calls);
    EXPECT_TRUE(bubble->popped);
    EXPECT_EQ(random.drawn() - before, 4u) << "a, b, c and the delay";
    if (tc.badge) {
      ASSERT_TRUE(bubble->specialBubble);
      ASSERT_TRUE(bubble->specialBubble->image()) << tc.badge << " missing from the bundle";
      EXPECT_EQ(bubble->specialBubble->image(), kit::graphics::Image::imageNamed(tc.badge));
      EXPECT_EQ(bubble->specialBubble->frame(), bubble->bounds());
      EXPECT_EQ(bubble->subviews().back(), bubble->specialBubble) << "the badge covers the bubble";
    } else {
      EXPECT_FALSE(bubble->specialBubble);
      EXPECT_TRUE(bubble->subviews().empty());
    }
    bubble->removeFromSuperview();
  }
  EXPECT_EQ(random.overrun(), 0u);
}

// --- the 2X odds by the time since the last re-inflation ---

enum class History {
  Never,              // popped for the first time
  Reinflated,         // re-inflated by its timer AFTER seconds before the pop
  ResetOnly,          // popped and made whole by resetBubble, AFTER seconds before the pop
  ReinflatedAndReset  // re-inflated, popped and reset (a new round), AFTER seconds after the re-inflation
};

struct OddsCase {
  const char* name;
  History history;
  double after;
  long c;
  int points;
};

TEST_F(BubbleTest, TheDoubleDrawIsTakenModuloSixteenTimesTheSecondsSinceReinflation) {
  const OddsCase cases[] = {
      {"never re-inflated: mod 25, hit", History::Never, 0, 25, 2},
      {"never re-inflated: mod 25, one short", History::Never, 0, 24, 1},
      {"never re-inflated: mod 25, not mod 16", History::Never, 0, 16, 1},
      {"never re-inflated: mod 25, twice round", History::Never, 0, 50, 2},
      {"1/16 s: mod 1, any c hits", History::Reinflated, 1.0 / 16, 1234567, 2},
      {"0.12 s: 1.92 truncates to mod 1", History::Reinflated, 0.12, 1234567, 2},
      {"2/16 s: mod 2, odd c misses", History::Reinflated, 2.0 / 16, 3, 1},
      {"2/16 s: mod 2, even c hits", History::Reinflated, 2.0 / 16, 4, 2},
      {"1 s: mod 16, hit", History::Reinflated, 1, 16, 2},
      {"1 s: mod 16, one short", History::Reinflated, 1, 15, 1},
      {"1 s: mod 16, not mod 25", History::Reinflated, 1, 25, 1},
      {"1.99 s: 31.84 truncates to mod 31", History::Reinflated, 1.99, 31, 2},
      {"1.99 s: not mod 32", History::Reinflated, 1.99, 32, 1},
      {"10 s: mod 160, hit", History::Reinflated, 10, 160, 2},
      {"10 s: mod 160, one short", History::Reinflated, 10, 159, 1},
      {"10 s: mod 160, not mod 16", History::Reinflated, 10, 16, 1},
      {"at the re-inflation itself: n = 0 is worth 2", History::Reinflated, 0, 1, 2},
      {"under 1/16 s: n = 0 is worth 2", History::Reinflated, 0.06, 7, 2},
      {"reset only: still mod 25, hit", History::ResetOnly, 10, 25, 2},
      {"reset only: still mod 25, 160 misses", History::ResetOnly, 10, 160, 1},
      {"the stamp outlives a reset: mod 160, hit", History::ReinflatedAndReset, 10, 160, 2},
      {"the stamp outlives a reset: 25 misses", History::ReinflatedAndReset, 10, 25, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    bubble->removeFromSuperview();
    bubble = std::make_shared<BubbleView>(Rect(3, 44, 58, 58));
    bubble->setDelegate(&delegate);
    root->addSubview(bubble);

    switch (tc.history) {
      case History::Never: break;
      case History::Reinflated: popAndReinflate(); break;
      case History::ResetOnly:
        popPlain();
        bubble->resetBubble();
        break;
      case History::ReinflatedAndReset: {
        double at = popAndReinflate();
        harness.advance(1);
        popPlain();
        bubble->resetBubble();
        EXPECT_EQ(bubble->inflatedAt()->secondsSinceEpoch, at);
        harness.advance(tc.after - 1);
        break;
      }
    }
    if (tc.history != History::ReinflatedAndReset) harness.advance(tc.after);
    EXPECT_EQ(bubble->inflatedAt().has_value(), tc.history == History::Reinflated || tc.history == History::ReinflatedAndReset);
    delegate.calls.clear();
    std::size_t before = random.drawn();

    popWith(1, 1, tc.c, 0);

    ASSERT_FALSE(delegate.calls.empty());
    EXPECT_EQ(delegate.calls.front(), "pop " + std::to_string(tc.points));
    EXPECT_EQ(random.drawn() - before, 4u) << "the 2X draw is made even when it is not divided";
    harness.advance(12);  // let the pending re-inflation go before the next case
  }
  EXPECT_EQ(random.overrun(), 0u);
}

// --- the re-inflation ---

TEST_F(BubbleTest, ABubbleReinflatesAfterTwoToElevenWholeSeconds) {
  const struct {
    long draw;
    double seconds;
  } cases[] = {{0, 2}, {1, 3}, {9, 11}, {10, 2}, {19, 11}, {2147483647, 9}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.draw);
    harness.advance(1);  // c = 1 misses mod 16 (a bubble re-inflated a second ago) as it misses mod 25
    delegate.calls.clear();
    popWith(0, 1, 1, tc.draw);
    double poppedAt = clockNow();
    ASSERT_TRUE(bubble->waitToInflate);

    harness.advance(tc.seconds - 1.0 / 64);
    EXPECT_TRUE(bubble->popped);
    EXPECT_EQ(delegate.calls, (Calls{"pop 1", "sound pop1"}));

    harness.advance(1.0 / 64);
    EXPECT_FALSE(bubble->popped);
    EXPECT_FALSE(bubble->waitToInflate);
    EXPECT_EQ(delegate.calls, (Calls{"pop 1", "sound pop1", "sound Inflate"}));
    ASSERT_TRUE(bubble->inflatedAt());
    EXPECT_EQ(bubble->inflatedAt()->secondsSinceEpoch, poppedAt + tc.seconds);
  }
}

TEST_F(BubbleTest, ATouchOnAPoppedBubbleChangesNothing) {
  popWith(0, 1, 1, 5);  // re-inflates at 7 s
  auto timer = bubble->waitToInflate;
  delegate.calls.clear();
  std::size_t drawn = random.drawn();

  harness.advance(3);
  tap(*bubble);
  harness.down(1, onScreen(*bubble));
  harness.up(1, onScreen(*bubble));

  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_EQ(random.drawn(), drawn) << "no draws for a touch that pops nothing";
  EXPECT_EQ(bubble->waitToInflate, timer);
  harness.advance(4 - 1.0 / 64);
  EXPECT_TRUE(bubble->popped);
  harness.advance(1.0 / 64);
  EXPECT_EQ(delegate.calls, Calls{"sound Inflate"});
}

// A timer that a bubble no longer waits for only stamps the time.
TEST_F(BubbleTest, AStaleTimerStampsTheTimeButLeavesTheBubblePopped) {
  popPlain();
  auto stale = kit::foundation::Timer::timerWithTimeInterval(1, [](auto&) {}, false);
  harness.advance(1);
  delegate.calls.clear();
  bubble->inflate(stale);
  EXPECT_TRUE(bubble->popped);
  EXPECT_TRUE(bubble->waitToInflate);
  EXPECT_TRUE(delegate.calls.empty());
  ASSERT_TRUE(bubble->inflatedAt());
  EXPECT_EQ(bubble->inflatedAt()->secondsSinceEpoch, clockNow());
}

// --- reset and badge ---

TEST_F(BubbleTest, ResetMakesThePoppedBubbleWholeSilentlyAndCancelsItsReinflation) {
  popPlain();
  auto timer = bubble->waitToInflate;
  ASSERT_TRUE(timer);
  delegate.calls.clear();

  bubble->resetBubble();
  EXPECT_FALSE(bubble->popped);
  EXPECT_FALSE(bubble->waitToInflate);
  EXPECT_FALSE(timer->isValid());
  EXPECT_TRUE(bubble->needsDisplay());

  harness.advance(12);
  EXPECT_TRUE(delegate.calls.empty()) << "no sound at the reset nor later";
  EXPECT_FALSE(bubble->inflatedAt()) << "only the bubble's own timer stamps it";

  // Whole already: nothing to do, not even a redraw.
  harness.render();
  bubble->resetBubble();
  EXPECT_FALSE(bubble->needsDisplay());
  EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(BubbleTest, TheBadgeFadesOutAndRemovesItselfAfterOnePointTwoSecondsEvenAcrossAReset) {
  popWith(0, 1, 0, 0);  // 2X
  auto badge = bubble->specialBubble;
  ASSERT_TRUE(badge);
  auto& layer = badge->layer();
  EXPECT_EQ(layer.animationKeys(), (std::vector<std::string>{"5x", "wiggle"}));
  EXPECT_EQ(layer.opacity(), 1.0) << "the fade is a layer animation; the model value stays";

  harness.advance(0.6);
  EXPECT_NEAR(layer.presentationOpacity(), 0.5, 1e-9) << "linear, from 1 to 0";
  bubble->resetBubble();
  EXPECT_EQ(bubble->specialBubble, badge) << "a reset leaves the badge to its fade";

  // The wiggle: 0.1 s into a cycle the badge is turned by half of 0.2 rad, one way or back.
  harness.advance(0.1);
  auto turn = layer.presentationTransform();
  EXPECT_NEAR(std::atan2(turn.m12, turn.m11), 0.1, 1e-6);

  harness.advance(0.5 - 1.0 / 64);
  EXPECT_EQ(bubble->subviews().size(), 1u);
  harness.advance(1.0 / 64);
  EXPECT_FALSE(bubble->specialBubble);
  EXPECT_TRUE(bubble->subviews().empty());
  EXPECT_FALSE(badge->superview());
  EXPECT_TRUE(layer.animationKeys().empty()) << "the wiggle is cut off with the fade";
}

// Only reachable by a reset and a new bonus within 1.2 s: the old badge makes way at once, and its
// fade cannot take the new badge with it.
TEST_F(BubbleTest, ANewBadgeReplacesOneStillFading) {
  popWith(0, 1, 0, 0);  // 2X
  auto first = bubble->specialBubble;
  harness.advance(0.5);
  bubble->resetBubble();
  popWith(0, 37, 1, 0);  // 5X
  auto second = bubble->specialBubble;
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(bubble->subviews(), (std::vector<std::shared_ptr<kit::ui::View>>{second}));
  EXPECT_FALSE(first->superview());

  harness.advance(0.7);  // when the first fade would have ended
  EXPECT_EQ(bubble->specialBubble, second);
  harness.advance(0.5);
  EXPECT_FALSE(bubble->specialBubble);
  EXPECT_TRUE(bubble->subviews().empty());
}

TEST_F(BubbleTest, TouchesThatMoveOrEndPopNothing) {
  // A touch that began elsewhere and slides over the bubble, and one that ends on it.
  auto over = onScreen(*bubble);
  harness.down(0, {over.x, 10});  // on the status bar strip above the field: the window
  harness.move(0, over);
  harness.up(0, over);
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_FALSE(bubble->popped);
}

// --- destruction ---

TEST_F(BubbleTest, ABubbleThatGoesWhileWaitingCancelsItsTimerAndSaysSo) {
  popWith(0, 1, 0, 0);  // with a badge fading
  auto timer = bubble->waitToInflate;
  bubble->removeFromSuperview();
  bubble.reset();

  EXPECT_FALSE(timer->isValid());
  auto log = harness.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Stop waiting for the inflate"), 1);
  delegate.calls.clear();
  harness.advance(15);
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_EQ(kit::foundation::RunLoop::main().scheduledTimerCount(), 0u);

  // A whole bubble goes quietly.
  auto whole = std::make_shared<BubbleView>(Rect(0, 0, 58, 58));
  whole.reset();
  log = harness.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Stop waiting for the inflate"), 1);
}

// --- drawing ---

// What drawing NAME into RECT of a bubble-sized canvas gives.
std::vector<std::uint8_t> picture(const char* name, Rect rect) {
  kit::graphics::ImageContext context({58, 58}, 2);
  context.canvas().drawImageInRect(kit::graphics::Image::imageNamed(name).get(), rect);
  return context.image()->pngData();
}

TEST_F(BubbleTest, AWholeBubbleShowsUnpoppedAndAPoppedOneAPictureDrawnAnewAtEveryRedraw) {
  ASSERT_TRUE(kit::graphics::Image::imageNamed("Unpopped.png"));
  harness.render();
  ASSERT_NE(bubble->backingStore(), nullptr);
  EXPECT_EQ(bubble->backingStore()->image->pngData(), picture("Unpopped.png", Rect(0, 0, 58, 58)));
  EXPECT_EQ(pictures.drawn(), 0u) << "a whole bubble draws nothing random";

  popPlain();
  const struct {
    long draw;
    const char* image;
  } cases[] = {{0, "Popped_1.png"}, {6, "Popped_2.png"}, {2, "Popped_3.png"}, {13, "Popped_4.png"}, {4, "Popped_5.png"}};
  random.push({7});  // never drawn: a picture never takes an outcome's number
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.image);
    pictures.push({tc.draw});
    bubble->setNeedsDisplay();
    harness.render();
    EXPECT_EQ(pictures.remaining(), 0u);
    EXPECT_EQ(random.remaining(), 1u);
    EXPECT_EQ(bubble->backingStore()->image->pngData(), picture(tc.image, Rect(1, 1, 56, 56)));
  }
  std::size_t drawn = pictures.drawn();
  harness.render();
  EXPECT_EQ(pictures.drawn(), drawn) << "no redraw, no new pick";
  EXPECT_EQ(pictures.overrun(), 0u);
}

}  // namespace
}  // namespace popsheet::test
