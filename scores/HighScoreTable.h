#pragma once
// The local high-score table: the five best scores with the names of the players who made them,
// best first, kept in the user's preferences under "topScores" between runs.
//
// This is the rules only, with no drawing: loading the stored table, ranking a score against it and
// inserting a new entry. The end-game board holds the live table (EndGame::highScores) and draws
// it; the name panel inserts into it.
//
// An entry is a dictionary {"Name": string, "Score": 32-bit signed integer}. Entries read from the
// preferences are kept as they were stored, even when they are not of that shape (a hand-edited or
// damaged file): such an entry ranks as its score's integer value (0 when it has none) and draws blank cells, and it is written back
// unchanged by the next insertion. Main thread only (the preferences are).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Value.h"

namespace popsheet {

using HighScoreEntry = kit::foundation::Value;
// The table itself: an ordered list of entries, best first.
using HighScoreList = std::vector<HighScoreEntry>;

class HighScoreTable {
 public:
  HighScoreTable() = delete;

  // Preference keys.
  static constexpr const char* kTopScoresKey = "topScores";
  static constexpr const char* kLastTopScorerNameKey = "LastTopScorerName";
  // Entry keys.
  static constexpr const char* kNameKey = "Name";
  static constexpr const char* kScoreKey = "Score";
  // The name that empties the table (exactly so: "clear" is an ordinary name).
  static constexpr const char* kClearName = "CLEAR";
  // Logged when the stored table is missing or empty and the built-in entries stand in.
  static constexpr const char* kMakeDefaultsLog = "Need to make default high scores";
  // The number of entries an insertion keeps.
  static constexpr std::size_t kMaximumEntries = 5;

  static HighScoreEntry entry(std::string_view name, std::int32_t score);
  // The entry's "Score" when it is an integer number within 32 bits; nothing for a missing or
  // wrong-typed score and for an entry that is not a dictionary.
  static std::optional<std::int32_t> score(const HighScoreEntry& entry);
  // What the entry's "Score" counts as when scores are compared: its integer value
  // (kit::foundation::integerValue: 120.7 is 120, the text "201" is 201), held to 32 bits; 0 for a
  // missing score and for an entry that is not a dictionary.
  static std::int32_t rankingScore(const HighScoreEntry& entry);
  // The entry's "Name" when it is a string.
  static std::optional<std::string> name(const HighScoreEntry& entry);

  // The five entries of a first run (220 "Professional" down to 60 "Easy"), their names localized now.
  static HighScoreList builtInEntries();

  // The table at the board's construction: the array stored under "topScores" (a missing key or a
  // value that is not an array reads as none). When that gives no entries, logs kMakeDefaultsLog once
  // and returns the built-in entries; they are not written to the preferences here.
  static HighScoreList load();

  // The index at which SCORE would enter TABLE, or -1 when it would not: the first entry whose score
  // SCORE reaches or passes (so a tie goes above the older entry); else the end of a table of fewer
  // than five entries; else -1. Each entry counts as its rankingScore.
  static std::int32_t positionForScore(const HighScoreList& table, std::int32_t score);

  // The player confirmed NAME for a round that scored SCORE: stores NAME under "LastTopScorerName",
  // inserts the new entry at positionForScore, keeps the first five, empties the table when NAME is
  // "CLEAR", and stores the whole table under "topScores". The caller has checked that SCORE enters
  // the table; if it does not, the entry falls off at the trim and the rest happens as usual.
  static void insert(HighScoreList& table, std::string_view name, std::int32_t score);
};

}  // namespace popsheet
