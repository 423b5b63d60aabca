// The board: the layout of the bubbles by the board's height, the start banner, the sound table, the
// two counters of the round and the reset between rounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kit/audio/SystemSound.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "playfield/GameView.h"
#include "tests/playfield/PlayfieldFixture.h"
#include "tests/support/TempDir.h"

namespace popsheet::test {
namespace {

using kit::graphics::Point;
using kit::graphics::Rect;

// --- layout ---

struct LayoutCase {
  double height;
  int odd;   // bubbles in each of the columns at x = 3, 105, 207
  int even;  // ... at x = 54, 156, 258
};

TEST_F(BoardTest, BubblesFillSixStaggeredColumnsDownToTheBoardsHeight) {
  const LayoutCase cases[] = {
      {460, 7, 6}, {480, 7, 6}, {548, 8, 8}, {568, 8, 8},
      // A bubble whose bottom edge would fall on the board's bottom edge (44 + 58 + 59k) is not made.
      {44 + 58 + 59 * 6, 6, 6}, {44 + 58 + 59 * 6 + 1, 7, 6},
      {73 + 58 + 59 * 5, 6, 5}, {73 + 58 + 59 * 5 + 1, 6, 6},
  };
  const double columns[] = {3, 54, 105, 156, 207, 258};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.height);
    game = std::make_shared<GameView>(Rect(0, 0, 320, tc.height));
    auto all = bubbles();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(3 * tc.odd + 3 * tc.even));

    // Column by column from the left, each from the top, 59 points apart.
    std::size_t i = 0;
    for (int c = 0; c < 6; ++c) {
      bool odd = c % 2 == 0;
      int count = odd ? tc.odd : tc.even;
      for (int row = 0; row < count; ++row, ++i) {
        EXPECT_EQ(all[i]->frame(), Rect(columns[c], (odd ? 44 : 73) + 59 * row, 58, 58)) << "bubble " << i;
        EXPECT_EQ(all[i]->delegate(), game.get());
      }
    }
    EXPECT_LT(all.back()->frame().maxY(), tc.height);
  }

  // The sheet is laid out once: a later change of the board's frame adds or removes none.
  game = std::make_shared<GameView>(Rect(0, 0, 320, 460));
  game->setFrame(Rect(0, 0, 320, 568));
  EXPECT_EQ(bubbles().size(), 39u);
  game->setFrame(Rect(0, 0, 320, 200));
  EXPECT_EQ(bubbles().size(), 39u);
}

TEST_F(BoardTest, TheHeaderIsAtTheBottomThenTheBubblesThenTheBanner) {
  makeGame();
  const auto& views = game->subviews();
  ASSERT_EQ(views.size(), 1 + 39 + 1u);
  EXPECT_EQ(views.front(), game->theScore);
  EXPECT_EQ(game->theScore->frame(), Rect(0, 0, 320, 42));
  EXPECT_EQ(game->theScore->autoresizingMask(), kit::ui::ViewAutoresizingFlexibleRightMargin);
  EXPECT_EQ(game->theScore->delegate(), game.get());
  EXPECT_EQ(views.back(), game->goBanner);
  EXPECT_EQ(game->backgroundColor(), kit::graphics::Color::colorWithRed(0.462, 0.608, 0.725, 1.0));
}

// --- the start banner ---

TEST_F(BoardTest, TheBannerGrowsAndFadesForHalfASecondThenLeavesTheBoard) {
  makeGame();
  auto banner = game->goBanner;
  ASSERT_TRUE(banner->image()) << "GO.png missing from the bundle";
  auto size = banner->image()->size();
  EXPECT_EQ(banner->bounds().size, size) << "the image's own size";
  EXPECT_EQ(banner->center(), (Point{160, 0.45 * 460}));

  // On screen it starts small and opaque; the model already holds where it ends.
  auto start = banner->layer().presentationTransform().affine();
  EXPECT_NEAR(start.a, 0.4, 1e-9);
  EXPECT_NEAR(banner->layer().presentationOpacity(), 1.0, 1e-9);
  EXPECT_EQ(banner->layer().opacity(), 0.0);
  EXPECT_NEAR(banner->transform().a, 1.5, 1e-9);

  harness.advance(0.25);
  EXPECT_NEAR(banner->layer().presentationOpacity(), 0.5, 1e-6) << "halfway on the default curve";
  EXPECT_NEAR(banner->layer().presentationTransform().affine().a, 0.95, 1e-6);

  harness.advance(0.25 - 1.0 / 64);
  EXPECT_EQ(banner->superview(), game.get());
  harness.advance(1.0 / 64);
  EXPECT_EQ(banner->superview(), nullptr);
  EXPECT_EQ(game->goBanner, banner) << "kept for the next round";

  // The next round shows it again, from the start, on top of everything.
  harness.advance(45);
  game->startGame();
  EXPECT_EQ(game->subviews().back(), banner);
  EXPECT_NEAR(banner->layer().presentationOpacity(), 1.0, 1e-9);
  EXPECT_NEAR(banner->layer().presentationTransform().affine().a, 0.4, 1e-9);
  harness.advance(0.5);
  EXPECT_EQ(banner->superview(), nullptr);
}

TEST_F(BoardTest, TheBannerTakesNoTouches) {
  makeGame();
  auto banner = game->goBanner;
  // (180, 207) lies in the banner and in the bubble at (156, 191) only.
  Point under{180, 0.45 * 460};
  ASSERT_TRUE(banner->frame().contains(under));
  auto* bubble = bubbleAt(156, 191);
  ASSERT_TRUE(bubble);

  harness.advance(0.1);
  random.push({0, 1, 1, 0});
  harness.tap(under.x, under.y + 20);
  EXPECT_TRUE(bubble->popped);
  EXPECT_EQ(game->popCount(), 1);
}

// --- touches ---

TEST_F(BoardTest, OnlyTheBubbleWhereATouchBeginsPopsNotThoseItSlidesAcross) {
  makeGame();
  auto column = std::vector<BubbleView*>{bubbleAt(3, 44), bubbleAt(3, 103), bubbleAt(3, 162), bubbleAt(3, 221)};
  harness.clearRecords();

  // Begins on the first bubble and slides down over three more.
  random.push({0, 1, 1, 0});
  harness.down(0, onScreen(*column[0]));
  for (auto* b : column) harness.move(0, onScreen(*b));
  harness.up(0, onScreen(*column.back()));
  EXPECT_TRUE(column[0]->popped);
  for (std::size_t i = 1; i < column.size(); ++i) EXPECT_FALSE(column[i]->popped) << i;

  // Begins on the header and slides over the sheet.
  harness.down(0, {30, 30});
  for (auto* b : column) harness.move(0, onScreen(*b));
  harness.up(0, onScreen(*column.back()));
  for (std::size_t i = 1; i < column.size(); ++i) EXPECT_FALSE(column[i]->popped) << i;

  EXPECT_EQ(game->popCount(), 1);
  EXPECT_EQ(harness.sounds(), std::vector<std::string>{"pop1"});
  EXPECT_EQ(random.overrun(), 0u);
}

// --- the counters ---

TEST_F(BoardTest, EveryPopCountsOneBubbleAndAddsItsPointsToTheHeader) {
  makeGame();
  popFive(*bubbleAt(3, 44));
  popDouble(*bubbleAt(3, 103));
  popPlain(*bubbleAt(3, 162));
  EXPECT_EQ(game->popCount(), 3);
  EXPECT_EQ(game->theScore->totalPopped(), 8);
  EXPECT_EQ(game->doubleCount(), 1) << "a 5X pop is no double";
}

TEST_F(BoardTest, BonusTwoRaisesTheDoubleCounterByOneWhoeverAsksAndNothingElseDoes) {
  makeGame();
  game->playSound("bonus2");
  game->playSound("bonus2");
  game->playSound("bonus2");
  EXPECT_EQ(game->doubleCount(), 3);
  for (const char* other : {"Inflate", "SillyPop_1", "pop1", "pop2", "pop3", "horn", "gun", "tickin2", "Bonus2"}) {
    game->playSound(other);
  }
  EXPECT_EQ(game->doubleCount(), 3);

  popDouble(*bubbleAt(3, 44));
  EXPECT_EQ(game->doubleCount(), 4);
  popFive(*bubbleAt(3, 103));
  EXPECT_EQ(game->doubleCount(), 4);

  game->resetGame();
  EXPECT_EQ(game->doubleCount(), 4) << "the end of the round still reads it";
  EXPECT_EQ(game->popCount(), 2);
  game->startGame();
  EXPECT_EQ(game->doubleCount(), 0);
  EXPECT_EQ(game->popCount(), 0);
}

// --- sounds ---

TEST_F(BoardTest, EachNameOfTheSoundTablePlaysItsFile) {
  makeGame();
  const std::map<std::string, std::string> table = {
      {"Inflate", "Inflate"}, {"SillyPop_1", "SillyPop_1"}, {"pop1", "pop1"},       {"pop2", "pop2"},
      {"pop3", "pop3"},       {"horn", "horn"},             {"bonus2", "bonus2"},   {"gun", "gunshot"},
      {"tickin2", "tickin2"},
  };
  // Registered in the order bonus2, gunshot, Inflate, SillyPop_1, pop1, pop2, pop3, horn, tickin2.
  const std::vector<kit::audio::SystemSoundID> registered = {
      game->sound_bonus2, game->sound_gun,  game->sound_Inflate, game->sound_SillyPop_1, game->sound_pop1,
      game->sound_pop2,   game->sound_pop3, game->sound_horn,    game->sound_tickin2};
  EXPECT_TRUE(std::is_sorted(registered.begin(), registered.end()));
  EXPECT_EQ(std::adjacent_find(registered.begin(), registered.end()), registered.end());
  for (const auto& [name, file] : table) {
    SCOPED_TRACE(name);
    harness.clearRecords();
    game->playSound(name);
    EXPECT_EQ(harness.sounds(), std::vector<std::string>{file});
    EXPECT_TRUE(harness.log().empty());
  }
}

TEST_F(BoardTest, NamesOutsideTheTableAreLoggedAndPlayNothing) {
  makeGame();
  for (const char* name : {"Gun", "POP1", "gunshot", "Pop1", "INFLATE", "horn ", "pop4", ""}) {
    SCOPED_TRACE(name);
    harness.clearRecords();
    game->playSound(name);
    EXPECT_TRUE(harness.sounds().empty());
    EXPECT_EQ(harness.log(), std::vector<std::string>{std::string("Unknown sound '") + name + "'"});
  }
}

TEST_F(BoardTest, TheRoundStartsWithTheGunAndLetsTouchesThrough) {
  kit::ui::Application::sharedApplication().beginIgnoringInteractionEvents();  // as at launch
  makeGame();
  EXPECT_FALSE(kit::ui::Application::sharedApplication().isIgnoringInteractionEvents());
  EXPECT_EQ(harness.sounds(), std::vector<std::string>{"gunshot"});
  EXPECT_EQ(game->theScore->secondsRemaining, 45);
}

// The bundle of this test holds only some of the sounds, one of them broken.
class BrokenSoundsTest : public BoardTest {
 protected:
  BrokenSoundsTest() {
    namespace fs = std::filesystem;
    fs::path full = bundle.resourcePath();
    for (const char* keep : {"pop1.aif", "gunshot.aif", "bonus2.aif"}) fs::copy_file(full / keep, folder.path() / keep);
    std::ofstream(folder.path() / "horn.aif") << "not a sound";
    bundle.setResourcePath(folder.path());
  }
  ~BrokenSoundsTest() override { bundle.setResourcePath(original); }

  kit::foundation::Bundle& bundle = kit::foundation::Bundle::mainBundle();
  std::filesystem::path original = bundle.resourcePath();
  TempDir folder{"popsheet-sounds"};
};

TEST_F(BrokenSoundsTest, ASoundThatDoesNotRegisterKeepsTenTwentyFourAndStaysSilent) {
  makeGame();
  EXPECT_EQ(game->sound_horn, 1024u) << "not an AIFF";
  EXPECT_EQ(game->sound_pop3, 1024u) << "missing";
  EXPECT_EQ(game->sound_tickin2, 1024u);
  EXPECT_NE(game->sound_pop1, 1024u);
  EXPECT_NE(game->sound_gun, 1024u);

  harness.clearRecords();
  game->playSound("horn");
  game->playSound("pop3");
  game->playSound("pop1");
  EXPECT_EQ(harness.sounds(), std::vector<std::string>{"pop1"});
  EXPECT_TRUE(harness.log().empty()) << "known names, only silent";

  // The game goes on: a whole round with a silent countdown.
  popPlain(*bubbleAt(3, 44));
  harness.advance(45);
  EXPECT_EQ(harness.traceOf("notify").size(), 1u);
}

// --- the reset between rounds ---

class DecoyBubble : public BubbleView {
 public:
  using BubbleView::BubbleView;
};

TEST_F(BoardTest, ResetMakesEveryBubbleWholeSilentlyAndLeavesTheRoundAsItWas) {
  makeGame();
  harness.advance(40.5);
  // All of them would re-inflate 11 s later, after the round.
  popFive(*bubbleAt(3, 44), 9);
  popDouble(*bubbleAt(54, 73), 9);
  popPlain(*bubbleAt(258, 368), 9);
  // A view of another class, even one made from a bubble, is not the reset's business.
  auto decoy = std::make_shared<DecoyBubble>(Rect(0, 400, 58, 58));
  decoy->setDelegate(game.get());
  game->addSubview(decoy);
  random.push({0, 1, 1, 9});
  decoy->touchesBegan({}, nullptr);
  ASSERT_TRUE(decoy->popped);
  harness.advance(4.5);  // the round ends
  EXPECT_EQ(game->theScore->secondsRemaining, 0);
  harness.clearRecords();

  game->resetGame();

  for (auto* bubble : bubbles()) {
    if (bubble == decoy.get()) continue;
    EXPECT_FALSE(bubble->popped);
    EXPECT_FALSE(bubble->waitToInflate);
  }
  EXPECT_TRUE(decoy->popped);
  EXPECT_TRUE(harness.sounds().empty());
  EXPECT_EQ(game->popCount(), 4);
  EXPECT_EQ(game->doubleCount(), 1);
  EXPECT_EQ(game->theScore->totalPopped(), 9);
  EXPECT_EQ(game->theScore->secondsRemaining, 0);
  EXPECT_EQ(game->subviews().front(), game->theScore);

  // No re-inflation comes afterwards but the decoy's own.
  harness.advance(12);
  EXPECT_EQ(harness.sounds(), std::vector<std::string>{"Inflate"});
}

// --- going away ---

TEST_F(BoardTest, ABoardThatGoesMidRoundLeavesNothingBehindToCallIt) {
  std::size_t soundsBefore = kit::audio::registeredSoundCount();
  makeGame();
  EXPECT_EQ(kit::audio::registeredSoundCount(), soundsBefore + 9);
  harness.advance(0.1);  // the banner still runs
  popDouble(*bubbleAt(3, 44));
  popPlain(*bubbleAt(3, 103), 9);

  // Someone still holds the header and a popped bubble when the board goes.
  auto header = game->theScore;
  std::shared_ptr<BubbleView> kept;
  for (auto& view : game->subviews()) {
    if (view.get() == bubbleAt(3, 103)) kept = std::static_pointer_cast<BubbleView>(view);
  }
  game->removeFromSuperview();
  game.reset();
  EXPECT_EQ(header->delegate(), nullptr);
  EXPECT_EQ(kept->delegate(), nullptr);
  header.reset();
  kept.reset();

  auto log = harness.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Stop waiting for the inflate"), 2);
  EXPECT_EQ(kit::audio::registeredSoundCount(), soundsBefore);
  harness.clearRecords();
  harness.advance(60);
  EXPECT_TRUE(harness.sounds().empty());
  EXPECT_TRUE(harness.traceOf("notify").empty()) << "the countdown went with the header";
  EXPECT_EQ(kit::foundation::RunLoop::main().scheduledTimerCount(), 0u);
}

}  // namespace
}  // namespace popsheet::test
