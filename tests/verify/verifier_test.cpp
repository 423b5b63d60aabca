// The verifier against the live game: rounds played on the headless backend, their records replayed
// by the verifier, and records altered after the round.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/PopsheetAppDelegate.h"
#include "flow/MainViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Round.h"
#include "kit/ui/Screen.h"
#include "playfield/GameView.h"
#include "scores/EnterHighScore.h"
#include "verify/RoundVerifier.h"

using kit::backend::headless::Harness;

namespace popsheet::verify {
namespace {

struct LiveRound {
  std::string record;
  int score = 0;
  int pops = 0;
  std::vector<std::string> sounds;  // the pops' sounds, in order
};

// The whole game, played by a player who touches fast all over the screen, a finger at a time or two.
class Player {
 public:
  explicit Player(Harness::Options options = {}) : harness(options) { app->applicationDidFinishLaunching(); }
  ~Player() { app.reset(); }

  LiveRound playRound(unsigned style) {
    std::mt19937 rng(style);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    double bottom = kit::ui::Screen::bounds().height();
    std::size_t before = harness.trace().size();
    double start = harness.now();
    int score = 0, pops = 0;
    while (harness.now() - start < 45.2) {
      harness.advance(uniform(0.02, 0.18));
      kit::graphics::Point p{uniform(0, 320), uniform(20, bottom)};
      if (rng() % 5 == 0) {
        harness.down(1, p);
        harness.advance(uniform(0, 0.05));
        harness.move(1, {p.x + 20, p.y + 30});
        harness.tap(uniform(0, 320), uniform(20, bottom));
        harness.up(1, {p.x + 20, p.y + 30});
      } else {
        harness.tap(p);
      }
      // What the header and the board count while the round runs.
      if (app->mainController()->gameView()->theScore->secondsRemaining > 0) {
        score = app->mainController()->gameView()->theScore->totalPopped();
        pops = app->mainController()->gameView()->popCount();
      }
    }
    LiveRound round;
    round.score = score;
    round.pops = pops;
    EXPECT_FALSE(harness.rounds().empty());
    if (!harness.rounds().empty()) round.record = harness.rounds().back().record;
    for (std::size_t i = before; i < harness.trace().size(); ++i) {
      const auto& line = harness.trace()[i];
      for (const char* name : {" sound pop", " sound bonus2", " sound SillyPop_1"}) {
        if (line.find(name) != std::string::npos) round.sounds.push_back(line.substr(line.find(" sound ") + 7));
      }
    }
    return round;
  }

  // From the board to the next round (a name first when the score asks for one).
  void playAgain() {
    harness.advance(2.0);
    if (app->mainController()->enterScore()) {
      harness.type("Ann");
      harness.keyReturn();
      harness.advance(1.0);
    }
    harness.tap(160, 291 + 19 + 20);
    harness.advance(1.0);
  }

  Harness harness;
  std::unique_ptr<PopsheetAppDelegate> app = std::make_unique<PopsheetAppDelegate>();
};

TEST(Verifier, ALiveRoundAndItsRecordGiveTheSameScoreOnEitherSheetAndRoundAfterRound) {
  for (double height : {480.0, 568.0}) {
    SCOPED_TRACE(height);
    Harness::Options options;
    options.screenHeight = height;
    Player player(options);
    for (unsigned style : {1u, 2u, 3u}) {
      SCOPED_TRACE(style);
      auto live = player.playRound(style);
      auto parsed = parseRoundRecord(live.record);
      ASSERT_TRUE(parsed.ok()) << parsed.error;
      EXPECT_EQ(parsed.record->layout, height - 20);
      EXPECT_EQ(parsed.record->edition, "headless");
      EXPECT_GT(live.pops, 100);
      auto result = verifyRound(*parsed.record);
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_EQ(result.score, live.score);
      EXPECT_EQ(result.pops, live.pops);
      if (style > 1u) {
        bool carried = false;
        for (const auto& b : parsed.record->sheet) carried = carried || b.has_value();
        EXPECT_TRUE(carried) << "a later round starts with bubbles that re-inflated in the one before";
      }
      player.playAgain();
    }
  }
}

TEST(Verifier, TheSameSeedPlaysTheSameRoundAndAnotherSeedAnother) {
  auto firstRound = [](std::uint64_t seed) {
    Harness::Options options;
    options.firstSeed = seed;
    Player player(options);
    return player.playRound(7);
  };
  auto a = firstRound(41), b = firstRound(41), c = firstRound(42);
  EXPECT_EQ(a.record, b.record);
  EXPECT_EQ(a.sounds, b.sounds);
  EXPECT_NE(a.sounds, c.sounds);
  EXPECT_NE(a.record, c.record);

  // A seed handed over by game services plays once, in the next round.
  Player player;
  player.harness.advance(45.5);  // the first round, seeded before anything could be handed over
  kit::foundation::handNextRoundSeed(41, "round 7");
  player.playAgain();
  EXPECT_EQ(player.playRound(7).sounds, a.sounds);
  ASSERT_FALSE(player.harness.rounds().empty());
  EXPECT_TRUE(player.harness.rounds().back().handed);
  EXPECT_EQ(player.harness.rounds().back().seed, 41u);
  EXPECT_EQ(player.harness.rounds().back().tag, "round 7");
}

TEST(Verifier, ARecordAlteredInOneTouchOrItsClaimNoLongerVerifiesAsClaimed) {
  Player player;
  auto live = player.playRound(11);
  auto record = *parseRoundRecord(live.record).record;
  ASSERT_TRUE(verifyRound(record).ok);
  // The last touch that popped a bubble: nothing after it depends on it.
  std::size_t last = record.touches.size();
  for (std::size_t i = 0; i < record.touches.size(); ++i) {
    auto shorter = record;
    shorter.touches.resize(i + 1);
    shorter.pops = verifyRound(shorter).pops;
    if (record.touches[i].phase == TouchPhase::Begin && shorter.pops == record.pops) {
      last = i;
      break;
    }
  }
  ASSERT_LT(last, record.touches.size());

  const struct {
    const char* what;
    void (*alter)(RoundRecord&, std::size_t);
    const char* reason;
  } cases[] = {
      {"its time after the round's end", [](RoundRecord& r, std::size_t i) {
         for (std::size_t k = i; k < r.touches.size(); ++k) r.touches[k].micros = 45000000;
       }, "its replay gives"},
      {"its place off the sheet", [](RoundRecord& r, std::size_t i) { r.touches[i].y100 = 100; }, "its replay gives"},
      {"a claimed score one higher", [](RoundRecord& r, std::size_t) { ++r.score; }, "claims score"},
      {"a claimed pop more", [](RoundRecord& r, std::size_t) { ++r.pops; }, "claims score"},
      {"another seed", [](RoundRecord& r, std::size_t) { ++r.seed; }, "its replay gives"},
      {"other rules", [](RoundRecord& r, std::size_t) { r.rulesVersion = "0000000000000000"; }, "rules version"},
      {"a sheet of another height", [](RoundRecord& r, std::size_t) { r.layout = 548; }, "the sheet has 39 bubbles"},
      {"a bubble re-inflated just before the start", [](RoundRecord& r, std::size_t) { r.sheet[0] = -1; },
       "too close to the round's start"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    auto altered = record;
    tc.alter(altered, last);
    auto result = verifyRound(altered);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(tc.reason), std::string::npos) << result.error;
  }
}

// Records of rounds played in the editions (tests/verify/corpus; expected.txt lists each file's score
// and pops), replayed under this build's rules: the rules line of a record names the version it was
// played under, which any edit of a rule source changes, while what its touches give must not.
TEST(Verifier, TheCorpusOfRecordsFromEveryEditionReplaysToItsScores) {
  const std::string folder = std::string(POPSHEET_TEST_SOURCE_DIR) + "/verify/corpus/";
  std::ifstream expected(folder + "expected.txt");
  ASSERT_TRUE(expected) << "no expected.txt";
  std::string name;
  int score = 0, pops = 0, files = 0;
  std::set<std::pair<std::string, int>> kinds;
  while (expected >> name >> score >> pops) {
    SCOPED_TRACE(name);
    std::ifstream in(folder + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parseRoundRecord(text.str());
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    parsed.record->rulesVersion = std::string(rulesVersion());
    auto result = verifyRound(*parsed.record);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.score, score);
    EXPECT_EQ(result.pops, pops);
    kinds.insert({parsed.record->edition, parsed.record->layout});
    ++files;
  }
  EXPECT_GT(files, 0);
  for (auto kind : {std::pair<std::string, int>{"desktop", 460}, {"desktop", 548}, {"web", 460}, {"web", 548}}) {
    EXPECT_TRUE(kinds.count(kind)) << kind.first << " " << kind.second;
  }
}

}  // namespace
}  // namespace popsheet::verify
