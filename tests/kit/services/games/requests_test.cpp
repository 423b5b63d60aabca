// The requests the game makes (sign-in, score and achievement reports): what reaches the store, what
// the trace says, and when and with what the completions are called, also when the store fails.

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Clock.h"
#include "kit/services/games/Achievement.h"
#include "kit/services/games/LocalPlayer.h"
#include "kit/services/games/Score.h"
#include "kit/services/games/SqliteStore.h"
#include "kit/services/games/Store.h"
#include "kit/services/games/StoreQueue.h"
#include "tests/kit/services/games/GamesTestSupport.h"

using kit::services::games::Achievement;
using kit::services::games::AchievementRecord;
using kit::services::games::Error;
using kit::services::games::LocalPlayer;
using kit::services::games::Score;
using kit::services::games::ScoreRecord;
using kit::services::games::SqliteStore;
using kit::services::games::Store;
using kit::services::games::StoreQueue;
using namespace games_test;

namespace {

// The harness is declared before the store file, so it is built first and destroyed last. The
// tests share one pattern: make requests, call harness.advance(0) to let the store's work and the
// completions run, then compare the completions, the stored rows and the trace.
class RequestsTest : public ::testing::Test {
 protected:
  kit::backend::headless::Harness harness;
  StoreFile file;

  // Makes a score report and says what its completion got (nullopt while it has not run).
  void reportScore(const std::string& category, std::int64_t value, std::optional<std::optional<Error>>& outcome) {
    // The Score is a local that is gone when this returns, while its completion runs only during a
    // later harness.advance. The completion writes through a reference, so the caller's outcome
    // must still be alive at that point. An outer value holding an empty inner one means success:
    // the completion ran and got no error.
    Score score(category);
    score.setValue(value);
    score.setContext(0);
    score.setShouldSetDefaultLeaderboard(true);
    score.reportScoreWithCompletionHandler([&outcome](const std::optional<Error>& error) { outcome = error; });
  }

  std::vector<std::int64_t> storedValues(const std::string& category) {
    std::vector<ScoreRecord> scores;
    // Store calls hand back something that tests true on failure, so EXPECT_FALSE asserts success
    // here and throughout. The read goes straight to the shared store instead of through the
    // queue, so reports still pending have to be let through with harness.advance(0) first.
    // Callers also rely on the order, highest value first, as in {42, 0}.
    EXPECT_FALSE(Store::shared().bestScores(category, -1e300, 10, scores));
    std::vector<std::int64_t> out;
    for (auto& s : scores) out.push_back(s.value);
    return out;
  }
};

TEST_F(RequestsTest, CompletionsRunLaterOnTheRunLoopInTheOrderAsked) {
  std::vector<std::string> calls;
  // Makes a completion that appends its name, plus " error" if it got one. Comparing calls with a
  // plain list of names therefore checks the order, the number of runs and the absence of errors
  // all at once.
  auto record = [&calls](const char* name) {
    return [&calls, name](const std::optional<Error>& error) {
      calls.push_back(std::string(name) + (error ? " error" : ""));
    };
  };
  {
    Score score("org.example.board");  // goes before its completion runs
    score.setValue(42);
    score.reportScoreWithCompletionHandler(record("score"));
  }
  auto casual = Achievement::initWithIdentifier("org.example.board.casual");
  ASSERT_NE(casual, nullptr);
  casual->setPercentComplete(24);
  casual->reportAchievementWithCompletionHandler(record("achievement"));
  LocalPlayer::localPlayer().authenticateWithCompletionHandler(record("auth"));
  // No value was set on this one, and it is stored as 0: it accounts for the second entry of {42,
  // 0} and the last trace line below, while calls gains nothing from it.
  Score("org.example.board").reportScoreWithCompletionHandler(nullptr);  // no completion is fine

  EXPECT_TRUE(calls.empty());  // nothing inside the calls
  // The signed-in state changes with the outcome, not with the request: it is still false here and
  // true after the advance.
  EXPECT_FALSE(LocalPlayer::localPlayer().isAuthenticated());
  harness.advance(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"score", "achievement", "auth"}));
  EXPECT_TRUE(LocalPlayer::localPlayer().isAuthenticated());

  // The score was stored before any sign-in was asked for.
  EXPECT_EQ(storedValues("org.example.board"), (std::vector<std::int64_t>{42, 0}));
  EXPECT_EQ(harness.traceOf("games"), (std::vector<std::string>{"games score org.example.board 42",
                                                                "games achievement org.example.board.casual 24",
                                                                "games auth", "games score org.example.board 0"}));
}

TEST_F(RequestsTest, TraceLinesCarryTheValuesAsReported) {
  // The values are picked to show lost precision. 100.2f widened to double is about 100.199997,
  // yet the line must read 100.2. The largest 64-bit score would become 9223372036854775808 if it
  // passed through a double. 250 must come out as it was given, not cut to 100.
  struct Case {
    std::int64_t score;
    float percent;  // the game's single-precision percentage, widened on the way
    std::string scoreLine, achievementLine;
  };
  const Case cases[] = {
      {0, 24.0f, "games score c 0", "games achievement c.casual 24"},
      {-5, 100.2f, "games score c -5", "games achievement c.casual 100.2"},
      {9223372036854775807, 10.002f, "games score c 9223372036854775807", "games achievement c.casual 10.002"},
      {123, 250.0f, "games score c 123", "games achievement c.casual 250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scoreLine);
    // The trace accumulates over the whole test, and each case compares all of it, so the lines of
    // the case before have to go first.
    harness.clearRecords();
    Score score("c");
    score.setValue(c.score);
    score.reportScoreWithCompletionHandler(nullptr);
    auto achievement = Achievement::initWithIdentifier("c.casual");
    achievement->setPercentComplete(c.percent);
    achievement->reportAchievementWithCompletionHandler(nullptr);
    // Compared without an advance, so both lines must have been written inside the report calls
    // themselves.
    EXPECT_EQ(harness.traceOf("games"), (std::vector<std::string>{c.scoreLine, c.achievementLine}));
  }
}

TEST_F(RequestsTest, IsCompletedInTheCompletionSaysWhatWasReportedEvenWithAnError) {
  // Completion depends on the percentage alone, with 100 as the threshold: 99.9 is not complete,
  // 150 is, and 100 stays complete even when the locked store refuses the report.
  struct Case {
    double percent;
    bool locked;
    bool completed;
  };
  const Case cases[] = {
      {99.9, false, false}, {100, false, true}, {150, false, true}, {100, true, true}, {20, true, false}};
  auto faults = storeFaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.percent) + (c.locked ? " locked" : ""));
    // Opening makes sure there is a store to lock, and closing it makes the next request open it
    // again with the fault already in place.
    ASSERT_FALSE(Store::shared().open());
    Store::shared().close();
    std::function<void()> undo;
    // The locked cases take the first entry of storeFaults(), so this test depends on the order of
    // that list.
    if (c.locked) undo = faults[0].make(file);
    auto achievement = Achievement::initWithIdentifier("c.double");
    achievement->setPercentComplete(c.percent);
    // Left empty until the completion runs, so a completion that was never called cannot pass for
    // one that saw false.
    std::optional<bool> completed;
    bool errored = false;
    achievement->reportAchievementWithCompletionHandler([&, achievement](const std::optional<Error>& error) {
      completed = achievement->isCompleted();
      errored = error.has_value();
    });
    harness.advance(0);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(*completed, c.completed);
    EXPECT_EQ(errored, c.locked);
    // The lock has to be lifted before the next case, which begins by opening the same store.
    if (undo) undo();
  }
}

TEST_F(RequestsTest, AFaultyStoreGivesErrorsAndTheNextRequestAfterItSucceeds) {
  // Each fault gets the same three requests, in the order sign-in, score, achievement. All share
  // one completion, so the position in errors tells which request an entry belongs to.
  for (const auto& fault : storeFaults()) {
    if (fault.name == "corrupt") continue;  // moved aside and started anew: see the next test
    SCOPED_TRACE(fault.name);
    ASSERT_FALSE(Store::shared().insertScore({"c", "p", "P", 1, 0, 1, false}));  // a good store to spoil
    Store::shared().close();
    // Cleared so that the trace compared below starts with the sign-in request of this fault.
    harness.clearRecords();
    auto undo = fault.make(file);

    std::vector<std::optional<Error>> errors;
    auto keep = [&errors](const std::optional<Error>& error) { errors.push_back(error); };
    LocalPlayer::localPlayer().authenticateWithCompletionHandler(keep);
    Score score("c");
    score.setValue(77);
    score.reportScoreWithCompletionHandler(keep);
    auto achievement = Achievement::initWithIdentifier("c.casual");
    achievement->setPercentComplete(100);
    achievement->setShowsCompletionBanner(true);
    achievement->reportAchievementWithCompletionHandler(keep);
    harness.advance(0);

    ASSERT_EQ(errors.size(), 3u);
    // A lock does not keep the store from being opened for reading, so signing in still works then.
    bool authFails = fault.name != "locked";
    EXPECT_EQ(errors[0].has_value(), authFails);
    ASSERT_TRUE(errors[1].has_value());
    ASSERT_TRUE(errors[2].has_value());
    EXPECT_FALSE(errors[1]->description.empty());
    EXPECT_EQ(LocalPlayer::localPlayer().isAuthenticated(), !authFails);
    // The requests are traced as they are made, their errors as their outcomes come back.
    std::vector<std::string> expected = {"games auth", "games score c 77", "games achievement c.casual 100"};
    // A locked store gives five lines, three requests and two errors. The other faults give six,
    // with the sign-in error ahead of the two reports' errors.
    if (authFails) expected.push_back("games error auth " + fault.what);
    expected.insert(expected.end(), {"games error score " + fault.what, "games error achievement " + fault.what});
    EXPECT_EQ(harness.traceOf("games"), expected);

    undo();
    std::optional<std::optional<Error>> outcome;
    // The shared store is not closed or reopened here by the test: once the fault is undone, the
    // next request has to recover by itself.
    reportScore("c", 78, outcome);
    harness.advance(0);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value()) << outcome->value().description;
    // 78 ranks ahead of the 1 that was inserted before the fault.
    EXPECT_EQ(storedValues("c").front(), 78);
    // Closed before the file is removed, so the next fault starts from a new store and not from a
    // connection to the deleted file.
    Store::shared().close();
    fs::remove(file.path());
  }
}

TEST_F(RequestsTest, RequestsReturnAtOnceAndTheStoreIsWrittenOnItsOwnThread) {
  // The store's thread is held up: whatever a request does to the store waits behind it.
  std::promise<void> go;
  // Lets the store's thread go even when a failed ASSERT leaves the test early; otherwise that
  // thread would wait forever. It is declared after the promise, so it is destroyed while the
  // promise still exists.
  struct Release {
    std::promise<void>& go;
    ~Release() { go.set_value(); }
  };
  std::optional<Release> release(std::in_place, go);
  // share() turns the move-only future into a copyable one, so the lambda holding it can be copied
  // too. Returning nullptr means there is nothing to run on the run loop afterwards.
  StoreQueue::shared().perform([held = go.get_future().share()](Store&) -> std::function<void()> {
    held.wait();
    return nullptr;
  });

  std::vector<std::string> calls;
  auto record = [&calls](const char* name) {
    return [&calls, name](const std::optional<Error>& error) {
      calls.push_back(std::string(name) + (error ? " error" : ""));
    };
  };
  LocalPlayer::localPlayer().authenticateWithCompletionHandler(record("auth"));
  std::optional<std::optional<Error>> outcome;
  reportScore("c", 91, outcome);
  auto achievement = Achievement::initWithIdentifier("c.casual");
  achievement->setPercentComplete(40);
  achievement->reportAchievementWithCompletionHandler(record("achievement"));

  // Back from every call with nothing written: another program reading the file sees no report.
  SqliteStore other;
  other.setPath(file.path());
  std::vector<ScoreRecord> scores;
  EXPECT_FALSE(other.bestScores("c", -1e300, 10, scores));
  EXPECT_TRUE(scores.empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(harness.traceOf("games"), (std::vector<std::string>{"games auth", "games score c 91",
                                                                "games achievement c.casual 40"}));

  // This must come before the advance, which waits for the store's thread while that thread waits
  // for go. Resetting the optional runs Release's destructor now and leaves it empty, so the
  // promise is not set a second time at the end of the test.
  release.reset();
  harness.advance(0);  // waits for the store's thread: it takes no virtual time
  // Only two names, because the score's completion writes to outcome and not to calls.
  EXPECT_EQ(calls, (std::vector<std::string>{"auth", "achievement"}));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
  EXPECT_FALSE(other.bestScores("c", -1e300, 10, scores));
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores[0].value, 91);
}

TEST_F(RequestsTest, ACorruptStoreIsMovedAsideAndTheReportsGoThrough) {
  // The garbage is in place before the first request, so it is the score report that runs into it.
  writeBytes(file.path(), garbage());
  std::vector<std::optional<Error>> errors;
  auto keep = [&errors](const std::optional<Error>& error) { errors.push_back(error); };
  Score score("c");
  score.setValue(77);
  score.reportScoreWithCompletionHandler(keep);
  auto achievement = Achievement::initWithIdentifier("c.casual");
  achievement->setPercentComplete(50);
  achievement->reportAchievementWithCompletionHandler(keep);
  harness.advance(0);

  ASSERT_EQ(errors.size(), 2u);
  EXPECT_FALSE(errors[0].has_value());
  EXPECT_FALSE(errors[1].has_value());
  EXPECT_EQ(storedValues("c"), (std::vector<std::int64_t>{77}));
  EXPECT_EQ(harness.traceOf("games"),
            (std::vector<std::string>{"games score c 77", "games achievement c.casual 50"}));
  auto log = harness.log();
  // Two reports but one log line: the first report replaces the file and the second finds a good
  // store.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("The games store is corrupt; it was moved aside as games.sqlite.corrupt-")) << log[0];
}

TEST_F(RequestsTest, AQueueThatGoesFinishesItsWorkAndDropsWhatWouldRunAfter) {
  // Declared outside the queue's block so that it outlives the queue, whose thread uses it until
  // the queue's destructor is done.
  SqliteStore local;
  local.setPath(file.folder() / "local.sqlite");
  bool stored = false;
  bool ranAfter = false;
  {
    StoreQueue queue;
    queue.perform(local, [&stored, &ranAfter](Store& store) -> std::function<void()> {
      stored = !store.insertScore({"c", "p", "P", 5, 0, 1, false});
      return [&ranAfter] { ranAfter = true; };
    });
  }  // the queue's thread has finished the insert and stopped
  EXPECT_TRUE(stored);
  // Gives the returned function its chance to run, so that a false ranAfter means it was dropped
  // and not merely still waiting.
  harness.advance(0);
  EXPECT_FALSE(ranAfter);
  SqliteStore again;
  again.setPath(file.folder() / "local.sqlite");
  std::vector<ScoreRecord> scores;
  EXPECT_FALSE(again.bestScores("c", -1e300, 10, scores));
  EXPECT_EQ(scores.size(), 1u);
}

TEST_F(RequestsTest, NoAchievementWithoutAnIdentifierAndNoScoreWithoutACategory) {
  // The two refusals differ: an achievement without an identifier is never made, while a score
  // without a category can be made and reported, and fails through its completion.
  EXPECT_EQ(Achievement::initWithIdentifier(""), nullptr);
  std::optional<std::optional<Error>> outcome;
  reportScore("", 5, outcome);
  harness.advance(0);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->has_value());
  // The two spaces in "games score  5" are right: the empty category stands between them.
  EXPECT_EQ(harness.traceOf("games"), (std::vector<std::string>{"games score  5", "games error score no category"}));
}

TEST_F(RequestsTest, ReportsAreFiledUnderTheLocalPlayer) {
  // No sign-in is asked for in this test, yet the player already has an alias and an ID, and the
  // reports are filed under them.
  const auto& player = LocalPlayer::localPlayer();
  EXPECT_FALSE(player.alias().empty());
  EXPECT_TRUE(player.playerID().starts_with("local:"));
  Score score("c");
  score.setValue(3);
  score.reportScoreWithCompletionHandler(nullptr);
  auto achievement = Achievement::initWithIdentifier("c.casual");
  achievement->setPercentComplete(30);
  achievement->reportAchievementWithCompletionHandler(nullptr);
  harness.advance(0);  // the reports are stored on the store's own thread

  std::vector<ScoreRecord> scores;
  ASSERT_FALSE(Store::shared().bestScores("c", -1e300, 10, scores));
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores[0].playerID, player.playerID());
  EXPECT_EQ(scores[0].alias, player.alias());
  // An exact comparison works because advance(0) does not move the virtual clock between the
  // report and this reading.
  EXPECT_EQ(scores[0].time, kit::foundation::Clock::current().now());  // the virtual clock's reading
  std::vector<AchievementRecord> achievements;
  ASSERT_FALSE(Store::shared().achievements(player.playerID(), achievements));
  ASSERT_EQ(achievements.size(), 1u);
  EXPECT_EQ(achievements[0].percentComplete, 30);
}

}  // namespace
