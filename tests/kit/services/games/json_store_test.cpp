// The browser's games store (a JSON document) reading what it finds: damaged documents and records
// of the wrong shape are moved aside and logged, never thrown, and what can be read is kept.

#include "kit/services/games/JsonStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "tests/kit/services/games/GamesTestSupport.h"
#include "tests/support/TempDir.h"

using kit::services::games::JsonStore;
using kit::services::games::ScoreRecord;
using kit::services::games::Store;
using namespace games_test;

namespace {

// Feeds JsonStore documents written straight to disk and checks what it returns, what it leaves in
// the folder and what it logs. The table test builds its documents with the two helpers, reads
// each through a fresh store, then inserts a score and reopens to see that the repaired store was
// saved. The other two tests cover a version the store refuses and a write that fails between two
// that succeed. Store calls return a failure, so ASSERT_FALSE on one means that it succeeded.
std::string deep(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// FIELDS must be empty or start with a comma. It follows the fixed fields, so a case can repeat a
// key, such as "category":3 after "category":"board", and the table expects the later value to
// make the record unreadable.
std::string score(const std::string& fields) {
  return R"({"id":1,"category":"board","player":"p","alias":"Ann","value":10,"context":0,"time":5,)"
         R"("setsDefault":true)" + fields + "}";
}

struct Case {
  const char* what;
  std::string document;
  std::vector<std::int64_t> kept;  // the board's values that survive
  bool setAside;
};

TEST(JsonStore, ReadsWhatItCanAndSetsTheRestAsideWithoutThrowing) {
  const std::string good = score("");
  // The good record has the value 10, so {10} means that it survived next to the damage. The text
  // version shows that a fault outside the records costs none of them, though the document is
  // still set aside.
  const Case cases[] = {
      {"a store", R"({"version":1,"scores":[)" + good + "]}", {10}, false},
      {"no version yet", R"({"scores":[)" + good + "]}", {10}, false},
      {"not JSON", "{\"scores\":[", {}, true},
      {"not an object", "[1,2]", {}, true},
      {"a score that is a number", R"({"version":1,"scores":[1,)" + good + "]}", {10}, true},
      {"an id that is text", R"({"version":1,"scores":[)" + score(R"(,"id":"7")") + "," + good + "]}", {10}, true},
      {"a version that is text", R"({"version":"1","scores":[)" + good + "]}", {10}, true},
      {"a category that is a number", R"({"scores":[)" + score(R"(,"category":3)") + "]}", {}, true},
      {"an alias that is a number", R"({"scores":[)" + score(R"(,"alias":3)") + "]}", {}, true},
      {"a time that is null", R"({"scores":[)" + score(R"(,"time":null)") + "]}", {}, true},
      {"an achievement name that is a number",
       R"({"scores":[)" + good + R"(],"achievements":[{"identifier":5,"player":"p","percent":1,)"
                                 R"("completed":false,"time":1}]})",
       {10},
       true},
      {"scores that are not a list", R"({"scores":{"a":1}})", {}, true},
      {"5000 deep", R"({"scores":)" + deep(5000) + "}", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    popsheet::test::TempDir dir{"popsheet-json-store"};
    kit::foundation::LogCapture log;
    JsonStore store;
    auto file = dir.path() / "games.json";
    store.setPath(file);
    writeBytes(file, c.document);
    std::vector<ScoreRecord> scores;
    ASSERT_FALSE(store.bestScores("board", -1e300, 10, scores));
    std::vector<std::int64_t> values;
    for (const auto& s : scores) values.push_back(s.value);
    EXPECT_EQ(values, c.kept);
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with("games.json.corrupt-")) aside.push_back(e.path());
    }
    // Stops the test on a mismatch, because aside[0] is read below.
    ASSERT_EQ(aside.size(), c.setAside ? 1u : 0u);
    EXPECT_EQ(log.lines().size(), c.setAside ? 1u : 0u);
    if (!c.setAside) continue;
    EXPECT_EQ(readBytes(aside[0]), c.document) << "kept for the player as it was";
    EXPECT_NE(log.lines()[0].find("moved aside as " + aside[0].filename().string()), std::string::npos)
        << log.lines()[0];
    // The store carries on, written afresh with what it kept, and a new score goes in.
    ASSERT_FALSE(store.insertScore({"board", "p", "P", 1, 0, 1, false}));
    // Closing makes the next read come from the file. The vector still holds the first result, so
    // the count also needs bestScores to replace the contents: with one kept record it is 2, not
    // 3.
    store.close();
    ASSERT_FALSE(store.bestScores("board", -1e300, 10, scores));
    EXPECT_EQ(scores.size(), c.kept.size() + 1);
  }
}

TEST(JsonStore, ANewerVersionIsRefusedAndLeftAsItIs) {
  popsheet::test::TempDir dir{"popsheet-json-store"};
  JsonStore store;
  auto file = dir.path() / "games.json";
  store.setPath(file);
  writeBytes(file, R"({"version":2,"scores":[]})");
  auto failure = store.open();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->what, "store too new");
  EXPECT_EQ(readBytes(file), R"({"version":2,"scores":[]})");
}

// A write that fails (a full storage) is reported, and the change stays in the open store, shown by
// the leaderboard, until a write succeeds.
TEST(JsonStore, AFailedWriteIsReportedAndTheScoreKeptForTheNextWrite) {
  popsheet::test::TempDir dir{"popsheet-json-store"};
  JsonStore store;
  auto folder = dir.path() / "data";
  store.setPath(folder / "games.json");
  ASSERT_FALSE(store.insertScore({"board", "p", "P", 1, 0, 1, false}));
  // The folder becomes a file: no temporary file can be made in it.
  std::filesystem::rename(folder, dir.path() / "moved");
  writeBytes(folder, "");
  auto failure = store.insertScore({"board", "p", "P", 2, 0, 2, false});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->what, "store unwritable");
  std::vector<ScoreRecord> scores;
  ASSERT_FALSE(store.bestScores("board", -1e300, 10, scores));
  EXPECT_EQ(scores.size(), 2u) << "the new score is still shown";
  // The plain file has to go first, or the rename would meet it where the folder belongs.
  std::filesystem::remove(folder);
  std::filesystem::rename(dir.path() / "moved", folder);
  ASSERT_FALSE(store.insertScore({"board", "p", "P", 3, 0, 3, false}));
  // Reopening leaves the file as the one source: score 1 from the first write, score 2 held in
  // memory since the failure, and score 3, whose write carried both.
  store.close();
  ASSERT_FALSE(store.bestScores("board", -1e300, 10, scores));
  EXPECT_EQ(scores.size(), 3u) << "the next write took the kept score along";
}

}  // namespace
