/*
 * Ranks scores against the local high-score table, inserts entries and moves the table between
 * memory and the preferences. Nothing is kept here between calls: load() hands out a list, and the
 * caller passes that same list back to positionForScore and insert. insert writes the whole list
 * back after changing it, so the stored array follows the one in memory. Entries stay loosely
 * typed, so each read checks the shape before it takes a value.
 */
#include "scores/HighScoreTable.h"

#include <algorithm>
#include <limits>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Preferences.h"

namespace popsheet {

using kit::foundation::Bundle;
using kit::foundation::Preferences;
using kit::foundation::Value;

namespace {

struct BuiltIn {
  std::int32_t score;
  const char* nameKey;  // looked up in the localization
};

// Must stay best first: builtInEntries copies this order and positionForScore scans from the
// front. Against these entries a score of 150 gets index 3, above the 100.
constexpr BuiltIn kBuiltInEntries[] = {
    {220, "Professional"}, {200, "Excellent"}, {180, "Very Good"}, {100, "Well Done"}, {60, "Easy"},
};

}  // namespace

HighScoreEntry HighScoreTable::entry(std::string_view name, std::int32_t score) {
  HighScoreEntry e = Value::object();
  e[kNameKey] = std::string(name);
  e[kScoreKey] = score;
  return e;
}

std::optional<std::int32_t> HighScoreTable::score(const HighScoreEntry& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find(kScoreKey);
  if (it == entry.end()) return std::nullopt;
  constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
  constexpr auto highest = std::numeric_limits<std::int32_t>::max();
  // JSON keeps non-negative integers as unsigned: read each kind as itself so a huge value cannot
  // wrap into range.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    // 3000000000 is above 2147483647, so it gives nothing instead of a wrapped negative.
    if (v <= static_cast<std::uint64_t>(highest)) return static_cast<std::int32_t>(v);
    return std::nullopt;
  }
  if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    if (v >= lowest && v <= highest) return static_cast<std::int32_t>(v);
  }
  return std::nullopt;
}

std::int32_t HighScoreTable::rankingScore(const HighScoreEntry& entry) {
  if (!entry.is_object()) return 0;
  auto it = entry.find(kScoreKey);
  if (it == entry.end()) return 0;
  std::int64_t value = kit::foundation::integerValue(*it);
  // Clamped before the narrowing cast: a stored 3000000000 ranks as 2147483647, where a bare cast
  // would make it negative.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::string> HighScoreTable::name(const HighScoreEntry& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find(kNameKey);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

HighScoreList HighScoreTable::builtInEntries() {
  HighScoreList table;
  for (const auto& b : kBuiltInEntries) {
    table.push_back(entry(Bundle::mainBundle().localizedStringForKey(b.nameKey), b.score));
  }
  return table;
}

HighScoreList HighScoreTable::load() {
  HighScoreList table;
  if (auto stored = Preferences::standardUserDefaults().arrayForKey(kTopScoresKey)) {
    table.assign(stored->begin(), stored->end());
  }
  if (table.empty()) {
    kit::foundation::log(kMakeDefaultsLog);
    table = builtInEntries();
  }
  return table;
}

std::int32_t HighScoreTable::positionForScore(const HighScoreList& table, std::int32_t score) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (score >= rankingScore(table[i])) return static_cast<std::int32_t>(i);
  }
  // Only a score below every entry gets here. With three entries it takes index 3; with five it is
  // refused.
  if (table.size() > kMaximumEntries - 1) return -1;
  return static_cast<std::int32_t>(table.size());
}

void HighScoreTable::insert(HighScoreList& table, std::string_view name, std::int32_t score) {
  auto& preferences = Preferences::standardUserDefaults();
  preferences.setObject(Value(std::string(name)), kLastTopScorerNameKey);

  // On the built-in table 180 gets index 2, the older 180 moves to 3, and the 60 falls off at the
  // trim.
  std::int32_t position = positionForScore(table, score);
  // -1 only for a full table that the score does not enter: appended, the entry goes at the trim.
  auto at = position < 0 ? table.size() : static_cast<std::size_t>(position);
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(at), entry(name, score));
  if (table.size() > kMaximumEntries) table.resize(kMaximumEntries);
  // Emptied after the insertion and before the store, so the new entry goes too and an empty array
  // is saved; the next load() then returns the built-in entries.
  if (name == kClearName) table.clear();

  preferences.setObject(Value(table), kTopScoresKey);
}

}  // namespace popsheet
