// The high-score table's rules: loading what the preferences hold, ranking, the tie-break, the trim,
// "CLEAR", and what an insertion writes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Preferences.h"
#include "scores/HighScoreTable.h"

using kit::foundation::Preferences;
using kit::foundation::Value;
using popsheet::HighScoreList;
using popsheet::HighScoreTable;

namespace {

Preferences& prefs() { return Preferences::standardUserDefaults(); }

HighScoreList tableOf(const std::vector<std::int32_t>& scores) {
  HighScoreList table;
  for (std::size_t i = 0; i < scores.size(); ++i) table.push_back(HighScoreTable::entry("P" + std::to_string(i), scores[i]));
  return table;
}

std::vector<std::string> namesOf(const HighScoreList& table) {
  std::vector<std::string> out;
  for (auto& e : table) out.push_back(HighScoreTable::name(e).value_or("<none>"));
  return out;
}

std::vector<std::int32_t> scoresOf(const HighScoreList& table) {
  std::vector<std::int32_t> out;
  for (auto& e : table) out.push_back(HighScoreTable::score(e).value_or(-999));
  return out;
}

const std::vector<std::string> kBuiltInNames = {"Professional", "Excellent", "Very Good", "Well Done", "Easy"};

class HighScoreTableTest : public ::testing::Test {
 protected:
  kit::backend::headless::Harness harness;

  // The preferences file outlives a test; every test starts with neither key stored.
  void SetUp() override {
    prefs().removeObjectForKey(HighScoreTable::kTopScoresKey);
    prefs().removeObjectForKey(HighScoreTable::kLastTopScorerNameKey);
    harness.clearRecords();
  }

  // As at the next launch: the store is written out and read back from its file.
  static void relaunch() { Preferences::resetStandardUserDefaults(); }

  std::size_t defaultsLogged() const {
    std::size_t n = 0;
    for (auto& line : harness.log()) n += line == HighScoreTable::kMakeDefaultsLog;
    return n;
  }
};

TEST_F(HighScoreTableTest, BuiltInTableRanksAndTakesEachBoundaryScore) {
  struct Case {
    std::int32_t score;
    std::int32_t position;
    std::vector<std::int32_t> after;  // the scores once the entry "New" is in (when it enters)
  };
  const Case cases[] = {
      {INT32_MAX, 0, {INT32_MAX, 220, 200, 180, 100}},
      {220, 0, {220, 220, 200, 180, 100}},  // above "Professional"; "Easy" drops out
      {219, 1, {220, 219, 200, 180, 100}},
      {100, 3, {220, 200, 180, 100, 100}},  // above "Well Done"
      {61, 4, {220, 200, 180, 100, 61}},
      {60, 4, {220, 200, 180, 100, 60}},  // above "Easy", which drops out
      {59, -1, {}},
      {0, -1, {}},
      {INT32_MIN, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    HighScoreList table = HighScoreTable::builtInEntries();
    EXPECT_EQ(HighScoreTable::positionForScore(table, c.score), c.position);
    if (c.position < 0) continue;
    HighScoreTable::insert(table, "New", c.score);
    EXPECT_EQ(scoresOf(table), c.after);
    const auto names = namesOf(table);
    EXPECT_EQ(names[static_cast<std::size_t>(c.position)], "New");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Easy"), 0);
  }
}

TEST_F(HighScoreTableTest, OtherTablesRankBySignedScoreAndShortTablesTakeEveryScore) {
  struct Case {
    std::vector<std::int32_t> table;
    std::int32_t score;
    std::int32_t position;
  };
  const Case cases[] = {
      {{}, 0, 0},                             // after "CLEAR"
      {{}, INT32_MIN, 0},
      {{50, 40, 30}, 10, 3},                  // below all three: at the end
      {{50, 40, 30, 20}, 10, 4},              // four entries still take anything
      {{50, 40, 30, 20, 10}, 10, 4},          // equal to the last of five
      {{50, 40, 30, 20, 10}, 9, -1},
      {{50, 40, 30, 20, 10, 5}, 1, -1},       // an over-long stored table takes nothing below it
      {{10, -5}, -3, 1},                      // signed: -3 is not above 10
      {{-5, -10}, -7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.table) + " score " + std::to_string(c.score));
    EXPECT_EQ(HighScoreTable::positionForScore(tableOf(c.table), c.score), c.position);
  }
}

TEST_F(HighScoreTableTest, LaterEqualScoreStandsFirstAndTheTrimKeepsFive) {
  HighScoreList table = HighScoreTable::builtInEntries();
  HighScoreTable::insert(table, "A", 100);
  HighScoreTable::insert(table, "B", 100);
  EXPECT_EQ(namesOf(table), (std::vector<std::string>{"Professional", "Excellent", "Very Good", "B", "A"}));
  EXPECT_EQ(scoresOf(table), (std::vector<std::int32_t>{220, 200, 180, 100, 100}));

  HighScoreTable::insert(table, "C", 100);  // an equal score below five entries still enters
  EXPECT_EQ(namesOf(table), (std::vector<std::string>{"Professional", "Excellent", "Very Good", "C", "B"}));
}

TEST_F(HighScoreTableTest, InsertionStoresTheNameAndTheWholeTable) {
  HighScoreList table = HighScoreTable::builtInEntries();
  HighScoreTable::insert(table, "Ann", 150);

  EXPECT_EQ(prefs().stringForKey(HighScoreTable::kLastTopScorerNameKey), "Ann");
  const Value expected = Value::array({
      {{"Name", "Professional"}, {"Score", 220}},
      {{"Name", "Excellent"}, {"Score", 200}},
      {{"Name", "Very Good"}, {"Score", 180}},
      {{"Name", "Ann"}, {"Score", 150}},
      {{"Name", "Well Done"}, {"Score", 100}},
  });
  auto stored = prefs().arrayForKey(HighScoreTable::kTopScoresKey);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, expected);
  for (const auto& e : *stored) EXPECT_TRUE(e.at("Score").is_number_integer()) << e;  // not 150.0

  relaunch();
  EXPECT_EQ(HighScoreTable::load(), table);
  EXPECT_EQ(defaultsLogged(), 0u);
}

TEST_F(HighScoreTableTest, ClearEmptiesTheTableOnlyWhenWrittenInCapitals) {
  HighScoreList table = HighScoreTable::builtInEntries();
  HighScoreTable::insert(table, "clear", 70);
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(namesOf(table)[4], "clear");

  HighScoreTable::insert(table, "CLEAR", 500);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(prefs().arrayForKey(HighScoreTable::kTopScoresKey), Value::array());
  EXPECT_EQ(prefs().stringForKey(HighScoreTable::kLastTopScorerNameKey), "CLEAR");

  // The rest of the run fills the table again from nothing.
  EXPECT_EQ(HighScoreTable::positionForScore(table, 0), 0);
  HighScoreTable::insert(table, "Bo", 0);
  EXPECT_EQ(scoresOf(table), std::vector<std::int32_t>{0});
  relaunch();
  EXPECT_EQ(namesOf(HighScoreTable::load()), std::vector<std::string>{"Bo"});  // one entry is a table
  EXPECT_EQ(defaultsLogged(), 0u);

  // A stored empty table brings the built-in entries back at the next launch.
  HighScoreTable::insert(table, "CLEAR", 1);
  relaunch();
  EXPECT_EQ(namesOf(HighScoreTable::load()), kBuiltInNames);
  EXPECT_EQ(defaultsLogged(), 1u);
}

TEST_F(HighScoreTableTest, EmptyNameIsStoredAsAnEmptyString) {
  HighScoreList table = HighScoreTable::builtInEntries();
  HighScoreTable::insert(table, "", 190);
  EXPECT_EQ(prefs().stringForKey(HighScoreTable::kLastTopScorerNameKey), "");
  EXPECT_EQ(table[2], Value({{"Name", ""}, {"Score", 190}}));
}

TEST_F(HighScoreTableTest, MissingEmptyOrWrongTypedStoredTableLoadsTheBuiltInEntriesAndLogsOnce) {
  struct Case {
    const char* what;
    std::optional<Value> stored;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"empty array", Value::array()},
      {"string", Value("220 Professional")},
      {"dictionary", Value({{"Name", "Ann"}, {"Score", 300}})},
      {"number", Value(300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness.clearRecords();
    if (c.stored) prefs().setObject(*c.stored, HighScoreTable::kTopScoresKey);
    else prefs().removeObjectForKey(HighScoreTable::kTopScoresKey);

    HighScoreList table = HighScoreTable::load();
    EXPECT_EQ(namesOf(table), kBuiltInNames);
    EXPECT_EQ(scoresOf(table), (std::vector<std::int32_t>{220, 200, 180, 100, 60}));
    EXPECT_EQ(defaultsLogged(), 1u);
    // Not written back: the built-in entries reach the preferences with the first insertion.
    EXPECT_EQ(prefs().objectForKey(HighScoreTable::kTopScoresKey), c.stored);
  }
}

TEST_F(HighScoreTableTest, UnreadablePreferencesFileLoadsTheBuiltInEntries) {
  relaunch();
  std::filesystem::create_directories(kit::foundation::Paths::configDirectory());
  std::ofstream(kit::foundation::Paths::configDirectory() / "preferences.json") << "{\"topScores\": [{\"Name\": ";
  relaunch();
  EXPECT_EQ(namesOf(HighScoreTable::load()), kBuiltInNames);
  EXPECT_EQ(defaultsLogged(), 1u);
}

TEST_F(HighScoreTableTest, StoredEntriesAreKeptAsTheyAreAndBadScoresRankAsZero) {
  const Value stored = Value::array({
      {{"Name", "Text score"}, {"Score", "150"}},
      42,
      {{"Name", "Ann"}, {"Score", 90}},
  });
  prefs().setObject(stored, HighScoreTable::kTopScoresKey);
  HighScoreList table = HighScoreTable::load();
  EXPECT_EQ(Value(table), stored);
  EXPECT_EQ(defaultsLogged(), 0u);
  // "150" as text ranks as its integer value: 50 goes below it, above the entry that is no dictionary.
  EXPECT_EQ(HighScoreTable::positionForScore(table, 50), 1);

  // Each kind of unusable entry counts as 0: a score of 0 goes above it, -1 below it.
  const Value unusable[] = {
      Value({{"Name", "No score"}}),
      Value({{"Name", "Bool"}, {"Score", true}}),
      Value({{"Name", "Null"}, {"Score", nullptr}}),
      Value({{"Name", "Words"}, {"Score", "none"}}),
      Value("a string"),
      Value::array({1, 2}),
  };
  for (const auto& entry : unusable) {
    SCOPED_TRACE(entry.dump());
    EXPECT_EQ(HighScoreTable::positionForScore({entry}, 0), 0);
    EXPECT_EQ(HighScoreTable::positionForScore({entry}, -1), 1);
  }

  // An insertion writes the odd entries back unchanged (100 goes below the text "150").
  HighScoreTable::insert(table, "Bo", 100);
  const Value expected = Value::array({
      {{"Name", "Text score"}, {"Score", "150"}},
      {{"Name", "Bo"}, {"Score", 100}},
      42,
      {{"Name", "Ann"}, {"Score", 90}},
  });
  EXPECT_EQ(prefs().arrayForKey(HighScoreTable::kTopScoresKey), expected);
}

TEST_F(HighScoreTableTest, StoredScoresRankAsTheirIntegerValue) {
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  struct Case {
    Value score;
    std::int32_t ranksAs;
  };
  const Case cases[] = {
      {150, 150},
      {150.0, 150},
      {120.7, 120},
      {-3.9, -3},
      {"201", 201},
      {"12abc", 12},
      {" 205 ", 205},
      {std::int64_t{2147483648}, highest},  // beyond 32 bits: held at the ends
      {std::int64_t{-2147483649}, lowest},
      {std::uint64_t{18446744073709551615u}, highest},
      {1e300, highest},
      {"99999999999999999999", highest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score.dump());
    const popsheet::HighScoreEntry entry = Value({{"Name", "Ann"}, {"Score", c.score}});
    EXPECT_EQ(HighScoreTable::rankingScore(entry), c.ranksAs);
    EXPECT_EQ(HighScoreTable::positionForScore({entry}, c.ranksAs), 0);
    if (c.ranksAs != lowest) {
      EXPECT_EQ(HighScoreTable::positionForScore({entry}, c.ranksAs - 1), 1);
    }
  }
}

}  // namespace
