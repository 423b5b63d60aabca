// The end of a round: the order of the game-service calls, the achievement rules, the once-only
// flags and the name panel's rules.

#include <gtest/gtest.h>

#include "app/PopsheetAppDelegate.h"
#include "app/Settings.h"
#include "flow/MainViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/utf16.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/TextField.h"

#include <cmath>
#include <fstream>
#include <limits>
#include "kit/services/games/ForeignConnection.h"
#include "kit/services/games/Store.h"
#include "playfield/GameView.h"
#include "scores/EndGame.h"
#include "scores/EnterHighScore.h"
#include "scores/HighScoreTable.h"
#include "tests/support/TempDir.h"

using kit::backend::headless::Harness;
using kit::foundation::Preferences;
using kit::foundation::Value;
using popsheet::MainViewController;

namespace {

class EndOfRoundTest : public ::testing::Test {
 protected:
  popsheet::test::TempDir store;
  Harness harness;
  std::unique_ptr<popsheet::PopsheetAppDelegate> app;
  std::string stem = popsheet::Settings::LeaderboardCategory();

  void SetUp() override { kit::services::games::Store::shared().setPath(store.path() / "games.sqlite"); }
  void TearDown() override {
    app.reset();
    kit::services::games::Store::shared().close();
    kit::services::games::Store::shared().setPath({});
  }
  void launch() {
    app = std::make_unique<popsheet::PopsheetAppDelegate>();
    app->applicationDidFinishLaunching();
  }
  MainViewController& controller() { return *app->mainController(); }
  Preferences& prefs() { return Preferences::standardUserDefaults(); }
  // Ends a round whose header and counters say SCORE points, POPS bubbles and DOUBLES double pops.
  void endRound(int score, int pops, int doubles) {
    auto* field = controller().gameView();
    field->setPopCount(pops);
    field->setDoubleCount(doubles);
    field->theScore->setTotalPopped(score);
    harness.advance(45.0);
  }
  std::vector<std::string> games() { return harness.traceOf("games"); }
  std::vector<std::string> achievements() {
    std::vector<std::string> out;
    for (auto& g : games()) {
      if (g.starts_with("games achievement ")) out.push_back(g.substr(18 + stem.size()));
    }
    return out;
  }
};

TEST_F(EndOfRoundTest, ScoreIsReportedBeforeAnySignInAndALowScoreAsksForSignInAtOnce) {
  launch();
  EXPECT_TRUE(games().empty()) << "no sign-in at launch";
  endRound(0, 0, 0);
  auto g = games();
  ASSERT_GE(g.size(), 2u);
  EXPECT_EQ(g[0], "games score " + stem + " 0");
  EXPECT_EQ(g[1], "games auth");
  EXPECT_EQ(controller().enterScore(), nullptr);
}

TEST_F(EndOfRoundTest, AQualifyingScoreShowsThePanelAndSignInComesAfterUpdateScores) {
  launch();
  endRound(230, 200, 0);
  ASSERT_NE(controller().enterScore(), nullptr);
  auto before = games();
  EXPECT_EQ(std::count(before.begin(), before.end(), "games auth"), 0);
  harness.advance(1.0);
  harness.clearRecords();
  harness.type("Ann");
  harness.keyReturn();
  auto t = harness.trace();
  auto at = [&](const std::string& what) {
    return std::find_if(t.begin(), t.end(), [&](auto& l) { return l.find(what) != std::string::npos; }) - t.begin();
  };
  EXPECT_LT(at("notify Update Scores {}"), at("games auth"));
  auto table = controller().highScoreView()->highScores();
  EXPECT_EQ(popsheet::HighScoreTable::name(table[0]), "Ann");
  EXPECT_EQ(prefs().stringForKey("LastTopScorerName"), "Ann");
  harness.advance(0.69);
  EXPECT_NE(controller().enterScore(), nullptr) << "the panel fades out from 0.2 s to 0.7 s";
  harness.advance(0.02);
  EXPECT_EQ(controller().enterScore(), nullptr);
}

TEST_F(EndOfRoundTest, AchievementBoundaries) {
  struct Case {
    const char* name;
    long long storedTotal;
    int pops;
    int doubles;
    std::optional<int> storedBest;  // a stored table of two with this best
    int score;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases = {
      {"first round of 120", 0, 120, 0, {}, 50, {".casual 24"}},
      {"total 500", 400, 100, 0, {}, 50, {".casual 100"}},
      {"total 501", 401, 100, 0, {}, 50, {".casual 100.2", ".serious 10.02"}},
      {"total 1000: not limited", 900, 100, 0, {}, 50, {".casual 200", ".serious 20"}},
      {"total 5000", 4900, 100, 0, {}, 50, {".casual 1000", ".serious 100"}},
      {"total 5001", 4901, 100, 0, {}, 50, {".casual 1000.2", ".serious 100.02", ".addicted 10.002"}},
      {"9 doubles", 0, 10, 9, {}, 50, {".casual 2"}},
      {"10 doubles", 0, 10, 10, {}, 50, {".casual 2", ".double 100"}},
      {"best 200, score 200", 0, 10, 0, 200, 200, {".casual 2"}},
      {"best 200, score 221", 0, 10, 0, 200, 221, {".casual 2"}},
      {"best 201, score 201", 0, 10, 0, 201, 201, {".casual 2", ".consistent 100"}},
      {"best 201, score 221", 0, 10, 0, 201, 221, {".casual 2"}},
      {"best 201, score 222", 0, 10, 0, 201, 222, {".casual 2", ".achiever 100"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(store.path() / "games.sqlite");
    kit::services::games::Store::shared().close();
    auto file = prefs().filePath();
    Preferences::resetStandardUserDefaults();  // writes what is pending, so remove the file after it
    std::filesystem::remove(file);
    if (c.storedTotal) prefs().setInteger(c.storedTotal, "totalBubbles");
    if (c.storedBest) {
      prefs().setObject(Value::array({popsheet::HighScoreTable::entry("A", *c.storedBest),
                                      popsheet::HighScoreTable::entry("B", 10)}),
                        "topScores");
    }
    harness.clearRecords();
    launch();
    endRound(c.score, c.pops, c.doubles);
    EXPECT_EQ(achievements(), c.expected);
    EXPECT_EQ(prefs().integerForKey("totalBubbles"), c.storedTotal + c.pops);
    app.reset();
  }
}

TEST_F(EndOfRoundTest, StoredNumbersAreReadAsTheirIntegerValueAndTheTotalSaturates) {
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    Value storedTotal;
    std::optional<Value> storedBest;  // the "Score" of the first of two stored entries
    int score;
    std::int64_t total;  // "totalBubbles" after a round of 10 pops
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a real total", 120.7, {}, 50, 130, {".casual 26"}},
      {"a text total", "201", {}, 50, 211, {".casual 42.2"}},
      {"a text total with words after it", "490 pops", {}, 50, 500, {".casual 100"}},
      {"a total that is no number", "lots", {}, 50, 10, {".casual 2"}},
      {"a total near the end of the range", highest - 5, {}, 50, highest,
       {".casual 1.84467e+18", ".serious 1.84467e+17", ".addicted 1.84467e+16"}},
      {"a total at the end of the range", highest, {}, 50, highest,
       {".casual 1.84467e+18", ".serious 1.84467e+17", ".addicted 1.84467e+16"}},
      {"a real best", 0, 230.9, 230, 10, {".casual 2", ".consistent 100"}},
      {"a text best", 0, "230", 251, 10, {".casual 2", ".achiever 100"}},
      {"a huge best", 0, std::uint64_t{18446744073709551615u}, 230, 10, {".casual 2"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(store.path() / "games.sqlite");
    kit::services::games::Store::shared().close();
    auto file = prefs().filePath();
    Preferences::resetStandardUserDefaults();
    std::filesystem::remove(file);
    prefs().setObject(c.storedTotal, "totalBubbles");
    if (c.storedBest) {
      prefs().setObject(Value::array({Value({{"Name", "A"}, {"Score", *c.storedBest}}),
                                      popsheet::HighScoreTable::entry("B", 10)}),
                        "topScores");
    }
    harness.clearRecords();
    launch();
    endRound(c.score, 10, 0);
    EXPECT_EQ(achievements(), c.expected);
    EXPECT_EQ(prefs().objectForKey("totalBubbles"), Value(c.total));
    app.reset();
  }
}

TEST_F(EndOfRoundTest, OnceOnlyFlagsStopLaterReports) {
  launch();
  auto& main = controller();
  // Incomplete: no flag, reported again next time.
  main.reportAchievementIdentifier(stem + ".casual", 50, true);
  harness.advance(0.1);
  EXPECT_FALSE(prefs().objectForKey(stem + ".casual"));
  // Completed and once-only: flagged, even when the service failed (a store of a newer version).
  kit::services::games::Store::shared().close();
  std::filesystem::remove(store.path() / "games.sqlite");
  ASSERT_TRUE(kit::services::games::ForeignConnection(store.path() / "games.sqlite").setUserVersion(99));
  main.reportAchievementIdentifier(stem + ".casual", 100, true);
  harness.advance(0.1);
  EXPECT_EQ(prefs().objectForKey(stem + ".casual"), Value(true));
  auto log = harness.log();
  EXPECT_NE(std::find_if(log.begin(), log.end(), [](auto& l) { return l.starts_with("Error in reporting achievements: "); }),
            log.end());
  std::filesystem::remove(store.path() / "games.sqlite");
  kit::services::games::Store::shared().close();
  harness.clearRecords();
  main.reportAchievementIdentifier(stem + ".casual", 300, true);
  main.reportAchievementIdentifier(stem + ".casual", 300, false);  // a flag stops it whatever once-only says
  main.reportAchievementIdentifier(stem + ".double", 100, false);  // never flagged, always reported
  main.reportAchievementIdentifier(stem + ".double", 100, false);
  harness.advance(0.1);
  EXPECT_EQ(achievements(), (std::vector<std::string>{".double 100", ".double 100"}));
  EXPECT_FALSE(prefs().objectForKey(stem + ".double"));
}

TEST_F(EndOfRoundTest, NamePanelLengthRuleAndStoredNames) {
  prefs().setObject(std::string("CLEAR"), "LastTopScorerName");
  prefs().setObject(Value::array({popsheet::HighScoreTable::entry("A", 50)}), "topScores");
  launch();
  endRound(10, 10, 0);
  auto* panel = controller().enterScore();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->nameField->text(), "CLEAR");  // filled in with the last name stored
  EXPECT_EQ(panel->theScore->text(), "10");
  EXPECT_TRUE(panel->nameField->isFirstResponder());

  panel->nameField->setText(std::string(16, 'a'));
  harness.type("b");  // 17 -> accepted
  harness.type("c");  // 18 -> accepted: typing can bring it to 18
  EXPECT_EQ(kit::utf16::length(panel->nameField->text()), 18u);
  EXPECT_EQ(harness.vibrations(), 0);
  harness.keyBackspace();  // at 18 any edit vibrates, cuts to 17 and is refused
  EXPECT_EQ(panel->nameField->text(), std::string(16, 'a') + "b");
  EXPECT_EQ(harness.vibrations(), 1);
  // A long paste into a shorter name is taken whole; the next edit cuts it.
  panel->nameField->setText("ab");
  kit::ui::Application::sharedApplication().insertText(std::string(30, 'x'));
  EXPECT_EQ(panel->nameField->text().size(), 32u);
  harness.type("y");
  EXPECT_EQ(panel->nameField->text(), "ab" + std::string(15, 'x'));
  EXPECT_EQ(harness.vibrations(), 2);
  // "CLEAR" stored again empties the table.
  panel->nameField->setText("CLEAR");
  harness.keyReturn();
  EXPECT_TRUE(controller().highScoreView()->highScores().empty());
  EXPECT_EQ(prefs().arrayForKey("topScores"), Value::array());
  harness.advance(2.0);
  // An empty name is an entry with an empty name.
  harness.tap(160, 330);
  harness.advance(1.0);
  endRound(5, 5, 0);
  ASSERT_NE(controller().enterScore(), nullptr);
  controller().enterScore()->nameField->setText("");
  harness.keyReturn();
  EXPECT_EQ(popsheet::HighScoreTable::name(controller().highScoreView()->highScores()[0]), "");
  EXPECT_EQ(prefs().stringForKey("LastTopScorerName"), "");
}

// The name panel is placed on the board inside the flip, so it turns into view with the board: the
// flip's last frames already show it, as the board shows once the flip is over.
TEST_F(EndOfRoundTest, TheNamePanelTurnsInWithTheBoard) {
  launch();
  endRound(230, 200, 0);
  ASSERT_NE(controller().enterScore(), nullptr);
  harness.advance(0.8);  // the flip all but done (it ends at 0.85)
  auto turning = harness.render().image;
  harness.advance(0.1);
  auto turned = harness.render().image;
  // Over a grid of the screen below the status bar, the two pictures differ only by the last of the
  // turn's narrowing and shade.
  double difference = 0;
  int samples = 0;
  for (int y = 60; y < 960; y += 20) {
    for (int x = 10; x < 640; x += 20) {
      auto a = turning->pixelAt(x, y), b = turned->pixelAt(x, y);
      difference += std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue);
      ++samples;
    }
  }
  EXPECT_LT(difference / samples, 0.1);
}

// Last time's name is replaced by touch: a touch in the field places the caret there, and a held
// touch takes the whole name, so that typing replaces it.
TEST_F(EndOfRoundTest, TheNameFromLastTimeIsEditedByTouch) {
  prefs().setObject(std::string("Ann Lee"), "LastTopScorerName");
  launch();
  endRound(230, 200, 0);
  harness.advance(1.0);
  auto* panel = controller().enterScore();
  ASSERT_NE(panel, nullptr);
  kit::ui::TextField& field = *panel->nameField;
  auto start = field.convertPointToView({1, 12}, nullptr);
  harness.keyBackspace();
  harness.tap(start);
  harness.type("Bob");
  EXPECT_EQ(field.text(), "BobAnn Le");
  harness.advance(1.0);  // a new touch, not a second one
  harness.down(0, start);
  harness.advance(kit::ui::TextField::kLongPressDuration);
  harness.up(0, start);
  harness.type("Bob");
  EXPECT_EQ(field.text(), "Bob");
}

// Bytes that are not UTF-8, typed into the name field (a replay script or a broken input method can
// send them), reach the table and the preferences as replacement characters: the round's score is
// saved and the game goes on. The preference writer used to throw and abort the game.
TEST_F(EndOfRoundTest, ANameTypedWithInvalidBytesIsStoredWithReplacementCharacters) {
  launch();
  endRound(230, 200, 0);
  auto* panel = controller().enterScore();
  ASSERT_NE(panel, nullptr);
  panel->nameField->setText("");
  harness.type("A\xFF\xC3" "B\xED\xA0\x80");
  harness.keyReturn();
  harness.advance(2.0);
  const std::string r = "\xEF\xBF\xBD";
  const std::string stored = "A" + r + r + "B" + r + r + r;
  EXPECT_EQ(popsheet::HighScoreTable::name(controller().highScoreView()->highScores()[0]), stored);
  ASSERT_TRUE(prefs().synchronize());
  Preferences again(prefs().filePath());
  EXPECT_EQ(again.stringForKey("LastTopScorerName"), stored);
  auto table = again.arrayForKey("topScores");
  ASSERT_TRUE(table && !table->empty());
  EXPECT_EQ(popsheet::HighScoreTable::score((*table)[0]), 230);
}

}  // namespace
