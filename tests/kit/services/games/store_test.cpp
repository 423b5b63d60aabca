// The games stores: what every store keeps and reads back and the achievement rule, for the SQLite
// file and the JSON document alike; then, against real SQLite files, the
// schema version, the files it must not take (locked, newer, in a folder it cannot make), and the
// corrupt ones it moves aside.

#include "kit/services/games/Store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/services/games/ForeignConnection.h"
#include "kit/services/games/JsonStore.h"
#include "kit/services/games/SqliteStore.h"
#include "tests/kit/services/games/GamesTestSupport.h"

using kit::services::games::AchievementRecord;
using kit::services::games::ForeignConnection;
using kit::services::games::JsonStore;
using kit::services::games::ScoreRecord;
using kit::services::games::Store;
using namespace games_test;

namespace {

class StoreTest : public ::testing::Test {
 protected:
  StoreFile file;
  Store* store = &Store::shared();

  std::vector<std::int64_t> values(const std::string& category, double since, int limit = 10) {
    std::vector<ScoreRecord> scores;
    EXPECT_FALSE(store->bestScores(category, since, limit, scores));
    std::vector<std::int64_t> out;
    for (auto& s : scores) out.push_back(s.value);
    return out;
  }
};

// The rules every store keeps, for each of them: the desktop's SQLite file and the browser's JSON
// document.
class EveryStoreTest : public StoreTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "json") {
      JsonStore::shared().setPath(file.folder() / "games.json");
      store = &JsonStore::shared();
    }
  }
  void TearDown() override { JsonStore::shared().setPath({}); }
};

INSTANTIATE_TEST_SUITE_P(Stores, EveryStoreTest, ::testing::Values("sqlite", "json"));

TEST_P(EveryStoreTest, ScoreReportsAreKeptWholeAndReadBestFirst) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kAllBits = std::numeric_limits<std::uint64_t>::max();
  const std::vector<ScoreRecord> reports = {
      {"board", "local:ann", "Ann Example", 120, 0, 1000, true},
      {"board", "local:bob", "Bob", kMax, kAllBits, 1001, false},
      {"board", "local:ann", "Ann Example", kMin, 1, 1002, true},
      {"board", "local:bob", "Bob", 120, 7, 999, false},  // same value, earlier: ranks first
      {"board", "local:cy", "Cy", 0, 0, 2000, false},
      {"other", "local:ann", "Ann Example", 5000, 0, 1000, true},
  };
  for (auto& r : reports) ASSERT_FALSE(store->insertScore(r));

  // Read back through a new connection: everything went to the file.
  store->close();
  std::vector<ScoreRecord> all;
  ASSERT_FALSE(store->bestScores("board", -1e300, 10, all));
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].value, kMax);
  EXPECT_EQ(all[0].context, kAllBits);
  EXPECT_EQ(all[0].alias, "Bob");
  EXPECT_EQ(all[1].time, 999);
  EXPECT_EQ(all[1].context, 7u);
  EXPECT_EQ(all[2].playerID, "local:ann");
  EXPECT_TRUE(all[2].setsDefaultLeaderboard);
  EXPECT_EQ(all[4].value, kMin);

  EXPECT_EQ(values("board", 1001), (std::vector<std::int64_t>{kMax, 0, kMin}));   // from a moment on
  EXPECT_EQ(values("board", -1e300, 2), (std::vector<std::int64_t>{kMax, 120}));  // limited
  EXPECT_EQ(values("other", -1e300), (std::vector<std::int64_t>{5000}));
  EXPECT_TRUE(values("nothing", -1e300).empty());

  std::string category;
  ASSERT_FALSE(store->defaultCategory("local:ann", category));
  EXPECT_EQ(category, "board");  // the latest report that asked for it
  ASSERT_FALSE(store->defaultCategory("local:bob", category));
  EXPECT_EQ(category, "");
}

TEST_P(EveryStoreTest, AchievementsKeepTheHighestPercentageAndCountAsCompletedFrom100) {
  struct Step {
    const char* identifier;
    double reported;
    double stored;
    bool completed;
    bool becameCompleted;
    double time;  // when the stored progress last rose
  };
  const Step steps[] = {
      {"a.casual", 24, 24, false, false, 1},
      {"a.casual", 10, 24, false, false, 1},  // never goes down
      {"a.casual", 99.99, 99.99, false, false, 3},
      {"a.casual", 100, 100, true, true, 4},
      {"a.casual", 100, 100, true, false, 4},  // completed once only
      {"a.casual", 40, 100, true, false, 4},
      {"a.casual", 200, 200, true, false, 7},  // above 100 is kept as reported
      {"a.double", 250, 250, true, true, 8},   // completed at the first report
      {"a.serious", std::nan(""), 0, false, false, 9},
  };
  double time = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.identifier) + " " + std::to_string(step.reported));
    Store::AchievementUpdate update;
    ASSERT_FALSE(store->reportAchievement(step.identifier, "local:ann", step.reported, ++time, update));
    EXPECT_EQ(update.stored.percentComplete, step.stored);
    EXPECT_EQ(update.stored.completed, step.completed);
    EXPECT_EQ(update.becameCompleted, step.becameCompleted);
    EXPECT_EQ(update.stored.time, step.time);
  }

  // Another player's progress is their own.
  Store::AchievementUpdate update;
  ASSERT_FALSE(store->reportAchievement("a.casual", "local:bob", 50, 10, update));
  EXPECT_EQ(update.stored.percentComplete, 50);

  store->close();
  std::vector<AchievementRecord> ann;
  ASSERT_FALSE(store->achievements("local:ann", ann));
  ASSERT_EQ(ann.size(), 3u);  // in the order first reported
  EXPECT_EQ(ann[0].identifier, "a.casual");
  EXPECT_EQ(ann[0].percentComplete, 200);
  EXPECT_TRUE(ann[0].completed);
  EXPECT_EQ(ann[1].identifier, "a.double");
  EXPECT_EQ(ann[2].identifier, "a.serious");
  EXPECT_FALSE(ann[2].completed);
}

TEST_F(StoreTest, ANewFileGetsTheSchemaVersionAndAWriteAheadLog) {
  ASSERT_FALSE(store->open());
  EXPECT_TRUE(fs::exists(file.path().string() + "-wal"));
  EXPECT_EQ(ForeignConnection(file.path()).userVersion(), Store::kSchemaVersion);
  store->close();
  EXPECT_FALSE(fs::exists(file.path().string() + "-wal"));  // checkpointed into the file at the close

  // An empty file of version 0 (made by someone else) is given the schema too.
  fs::remove(file.path());
  ASSERT_TRUE(ForeignConnection(file.path()).isOpen());
  ASSERT_FALSE(store->insertScore({"board", "p", "P", 1, 0, 1, false}));
  EXPECT_EQ(ForeignConnection(file.path()).userVersion(), Store::kSchemaVersion);
}

TEST_F(StoreTest, TheDefaultFileIsInTheDataFolder) {
  kit::services::games::SqliteStore own;  // the SQLite store, which the test main installs
  ASSERT_FALSE(own.open());
  auto expected = fs::path(std::getenv("XDG_DATA_HOME")) / "popsheet" / "games.sqlite";
  EXPECT_EQ(own.path(), expected);
  EXPECT_TRUE(fs::exists(expected));
}

TEST_F(StoreTest, ANewerVersionIsRefusedAndLeftAsItIs) {
  {
    ForeignConnection newer(file.path());
    ASSERT_TRUE(newer.execute("CREATE TABLE future (x); INSERT INTO future VALUES (1);"));
    ASSERT_TRUE(newer.setUserVersion(Store::kSchemaVersion + 1));
  }
  const std::string before = readBytes(file.path());

  auto failure = store->open();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->what, "store version 2 unknown");
  EXPECT_FALSE(store->isOpen());
  EXPECT_TRUE(store->insertScore({"board", "p", "P", 1, 0, 1, false}));  // every request is refused

  EXPECT_EQ(readBytes(file.path()), before);
  EXPECT_FALSE(fs::exists(file.path().string() + "-wal"));
  EXPECT_EQ(ForeignConnection(file.path()).userVersion(), Store::kSchemaVersion + 1);
}

TEST_F(StoreTest, ALockHeldElsewhereFailsWritesUntilItIsReleased) {
  ASSERT_FALSE(store->insertScore({"board", "p", "P", 1, 0, 1, false}));
  ForeignConnection other(file.path());
  ASSERT_TRUE(other.beginExclusive());

  auto failure = store->insertScore({"board", "p", "P", 2, 0, 2, false});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->what, "store locked");
  EXPECT_FALSE(store->isOpen());  // the next request opens again
  Store::AchievementUpdate update;
  failure = store->reportAchievement("a.casual", "p", 100, 3, update);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->what, "store locked");

  other.rollback();
  ASSERT_FALSE(store->insertScore({"board", "p", "P", 3, 0, 3, false}));
  EXPECT_EQ(values("board", -1e300), (std::vector<std::int64_t>{3, 1}));  // nothing half-written
}

TEST_F(StoreTest, AFileLockedBeforeItHasASchemaCannotBeOpened) {
  // Someone else's new file in the rollback journal, exclusively locked: not even readable.
  ForeignConnection other(file.path());
  ASSERT_TRUE(other.execute("CREATE TABLE theirs (x)"));
  ASSERT_TRUE(other.beginExclusive());
  ASSERT_TRUE(other.execute("INSERT INTO theirs VALUES (1)"));
  auto failure = store->open();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->what, "store locked");
  other.rollback();
  EXPECT_FALSE(store->open());
}

TEST_F(StoreTest, AGarbageFileIsMovedAsideAndANewStoreStarted) {
  kit::backend::headless::Harness harness;  // the run loop that takes the log line
  writeBytes(file.path(), garbage());
  EXPECT_FALSE(store->open());
  EXPECT_FALSE(store->insertScore({"board", "p", "P", 1, 0, 1, false}));
  EXPECT_EQ(values("board", -1e300), (std::vector<std::int64_t>{1}));

  // The damaged file is kept for the player, byte for byte.
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(file.folder())) {
    if (entry.path().filename().string().starts_with("games.sqlite.corrupt-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readBytes(aside[0]), garbage());
  harness.advance(0);
  auto log = harness.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "The games store is corrupt; it was moved aside as " + aside[0].filename().string() +
                        " and a new one started");
  EXPECT_EQ(log[0].find(file.folder().string()), std::string::npos);  // no paths in the log

  // A second damaged file, the same second: a name of its own, nothing overwritten.
  store->close();
  writeBytes(file.path(), "not a database either, and long enough to show it: " + std::string(200, 'x'));
  EXPECT_FALSE(store->open());
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(file.folder())) {
    count += entry.path().filename().string().starts_with("games.sqlite.corrupt-");
  }
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(readBytes(aside[0]), garbage());
}

}  // namespace
