/*
 * Holds scores and achievements in memory and rebuilds one JSON document from them on each change.
 * Queries and changes alike go through open(), which does its work once and then returns at once
 * until close(); a query scans the vectors in the Connection, while a change edits them and calls
 * write(). The typed readers and the two JSON builders are two halves of one format, so a key or
 * type altered on one side must be altered on the other. Failures come back as values, with an
 * empty optional meaning success.
 */
#include "kit/services/games/JsonStore.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "kit/foundation/FileAccess.h"
#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Value.h"

namespace kit::services::games {

using foundation::Value;

namespace {

// The id belongs to the store, not to the caller's record: it numbers insertions and breaks ties
// between scores with equal times.
struct StoredScore {
  std::int64_t id = 0;
  ScoreRecord record;
};

// Typed reads: a field of the wrong type (or missing) makes the record unreadable.
bool readString(const Value& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Whole numbers only: 12 is accepted, 12.0 is not.
bool readInteger(const Value& j, const char* key, std::int64_t& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  // The parser keeps non-negative integers as unsigned, and these also pass is_number_integer.
  // Without this test 9223372036854775808, one above the signed maximum, would be converted to a
  // negative number.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return false;
  }
  out = it->get<std::int64_t>();
  return true;
}

// A negative number is refused here, because the parser marks only non-negative integers as
// unsigned.
bool readUnsigned(const Value& j, const char* key, std::uint64_t& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

// An integer is accepted too, so a percent written as 100 reads as 100.0. The finite test keeps
// infinities and NaN out of the comparisons made on times and percentages.
bool readNumber(const Value& j, const char* key, double& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  out = it->get<double>();
  return std::isfinite(out);
}

bool readBool(const Value& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// One bad field rejects the whole record, and open() counts it as dropped. Keys not asked for here
// are ignored, so they are gone after the next write, which builds the document from the structs
// alone.
std::optional<StoredScore> scoreFrom(const Value& j) {
  StoredScore s;
  ScoreRecord& r = s.record;
  if (!j.is_object() || !readInteger(j, "id", s.id) || !readString(j, "category", r.category) ||
      !readString(j, "player", r.playerID) || !readString(j, "alias", r.alias) ||
      !readInteger(j, "value", r.value) || !readUnsigned(j, "context", r.context) || !readNumber(j, "time", r.time) ||
      !readBool(j, "setsDefault", r.setsDefaultLeaderboard)) {
    return std::nullopt;
  }
  return s;
}

std::optional<AchievementRecord> achievementFrom(const Value& j) {
  AchievementRecord a;
  if (!j.is_object() || !readString(j, "identifier", a.identifier) || !readString(j, "player", a.playerID) ||
      !readNumber(j, "percent", a.percentComplete) || !readBool(j, "completed", a.completed) ||
      !readNumber(j, "time", a.time)) {
    return std::nullopt;
  }
  return a;
}

// These keys and types must match scoreFrom. A mismatch would make the store reject its own
// records at the next opening and set the file aside.
Value scoreJSON(const StoredScore& s) {
  const ScoreRecord& r = s.record;
  return {{"id", s.id},          {"category", r.category}, {"player", r.playerID},
          {"alias", r.alias},    {"value", r.value},       {"context", r.context},
          {"time", r.time},      {"setsDefault", r.setsDefaultLeaderboard}};
}

Value achievementJSON(const AchievementRecord& a) {
  return {{"identifier", a.identifier}, {"player", a.playerID}, {"percent", a.percentComplete},
          {"completed", a.completed}, {"time", a.time}};
}

// Writes to a sibling file and renames it over the real one, so a reader finds the old document or
// the new one, not a half-written one. The sibling shares the folder because a rename cannot cross
// file systems.
bool writeDocument(const std::filesystem::path& file, const std::string& text) {
  auto temporary = file;
  // The process id keeps two running programs from writing into the same temporary file.
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc | std::ios::binary);
    out << text;
    // Output is buffered, so a full disk may show only at the flush; testing the stream after it
    // covers the insertion as well. The enclosing block then closes the file before the rename.
    if (!out.flush()) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}

}  // namespace

// There is no live handle to the file here: this is the whole store in memory. Its existence is
// what isOpen() reports.
struct JsonStore::Connection {
  std::vector<StoredScore> scores;
  std::vector<AchievementRecord> achievements;
  // Stays above the ids loaded from the file, so that a higher id means a later insertion.
  std::int64_t nextID = 1;
  bool unwritten = false;  // changes the file does not hold yet
};

JsonStore& JsonStore::shared() {
  static JsonStore store;
  return store;
}

std::filesystem::path JsonStore::defaultPath() { return foundation::Paths::dataDirectory() / "games.json"; }

// Constructor and destructor are defined here, not in the header, because unique_ptr needs the
// complete Connection type to destroy it.
JsonStore::JsonStore() = default;
JsonStore::~JsonStore() = default;

void JsonStore::setPath(std::filesystem::path file) {
  // Closing first keeps records loaded from the old file from being written to the new path. The
  // new file is not read until the next open().
  close();
  _path = std::move(file);
}

std::filesystem::path JsonStore::path() const { return _path.empty() ? defaultPath() : _path; }
bool JsonStore::isOpen() const { return _db != nullptr; }
// Frees the records without writing them, so changes left over from a failed write go with them.
void JsonStore::close() { _db.reset(); }

std::optional<Store::Failure> JsonStore::fail(Failure failure) {
  close();
  return failure;
}

// Builds the connection in a local variable and installs it only at the end, so an early return
// leaves the store closed and the next call tries again from the start.
std::optional<Store::Failure> JsonStore::open() {
  if (_db) return std::nullopt;
  auto file = path();
  std::error_code ec;
  // A bare file name has no parent folder, and there is then nothing to create.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail({"store unwritable", "The games store's folder cannot be made: " + ec.message()});
  auto connection = std::make_unique<Connection>();
  auto document = foundation::JsonReader::readFile(file, kMaximumFileBytes);
  // Damage does not stop the reading: records that pass are still collected, and the text is used
  // for the log once the file has been moved.
  std::string damage;  // why the file is set aside, if it is
  if (document.missing) {
    // A new store.
  } else if (!document.value || !document.value->is_object()) {
    damage = document.value ? "not a JSON object" : document.reason;
  } else {
    const Value& d = *document.value;
    // A missing version is accepted, and so is an older one; the next write stamps the current
    // number.
    auto version = d.find("version");
    if (version != d.end() && !version->is_number_integer()) {
      damage = "its version is not a number";
    } else if (version != d.end() && version->get<std::int64_t>() > kSchemaVersion) {
      // Returns before the file can be moved or rewritten, which leaves a newer program's data as
      // it was.
      return fail({"store too new", "The games store has version " + version->dump() + ", newer than this program's " +
                                        std::to_string(kSchemaVersion)});
    }
    int dropped = 0;
    auto scores = d.find("scores");
    if (scores != d.end() && scores->is_array()) {
      for (const auto& s : *scores) {
        if (auto score = scoreFrom(s)) {
          // The maximum is needed because the file's order is not relied on: ids 4, 9 and 2 leave
          // nextID at 10.
          connection->nextID = std::max(connection->nextID, score->id + 1);
          connection->scores.push_back(std::move(*score));
        } else {
          ++dropped;
        }
      }
    } else if (scores != d.end()) {
      damage = "its scores are not a list";
    }
    auto achievements = d.find("achievements");
    if (achievements != d.end() && achievements->is_array()) {
      for (const auto& a : *achievements) {
        if (auto achievement = achievementFrom(a)) {
          connection->achievements.push_back(std::move(*achievement));
        } else {
          ++dropped;
        }
      }
    } else if (achievements != d.end()) {
      damage = "its achievements are not a list";
    }
    // The count is reported only if no broader reason was found, such as a bad version or a list
    // of the wrong type.
    if (damage.empty() && dropped) damage = std::to_string(dropped) + (dropped == 1 ? " record" : " records") +
                                            " of the wrong shape";
  }
  if (!damage.empty()) {
    // The original must be out of the way before anything is written, since the rename in
    // writeDocument would replace it. If it cannot be moved, the store refuses to open.
    auto aside = foundation::FileAccess::moveAside(file, ec);
    if (ec) {
      return fail({"store corrupt", "The games store is damaged (" + damage + ") and could not be moved aside (" +
                                        ec.message() + ")"});
    }
    foundation::log("The games store is damaged (" + damage + "); it was moved aside as " +
                    aside.filename().string() + " and what could be read was kept");
    // The path is now empty, so what was kept has to be written back even though no change was
    // made.
    connection->unwritten = true;
  }
  // Must come before write(), which reads its records through _db.
  _db = std::move(connection);
  if (_db->unwritten) write();  // a failure is the next change's to report
  return std::nullopt;
}

// Needs an open store. It writes all the records, so its cost grows with the store's size and not
// with the change.
std::optional<Store::Failure> JsonStore::write() {
  Value document = {{"version", kSchemaVersion}, {"scores", Value::array()}, {"achievements", Value::array()}};
  for (const auto& s : _db->scores) document["scores"].push_back(scoreJSON(s));
  for (const auto& a : _db->achievements) document["achievements"].push_back(achievementJSON(a));
  // Every text the store holds came through the game as UTF-8; a damaged one is replaced, not thrown.
  if (!writeDocument(path(), document.dump(-1, ' ', false, Value::error_handler_t::replace))) {
    _db->unwritten = true;
    return Failure{"store unwritable", "The games store cannot be written"};
  }
  _db->unwritten = false;
  return std::nullopt;
}

// The score is added before the write, so it stays in memory if the write fails. Calling again
// with the same score after such a failure adds a second entry under a new id.
std::optional<Store::Failure> JsonStore::insertScore(const ScoreRecord& score) {
  if (auto failure = open()) return failure;
  _db->scores.push_back({_db->nextID++, score});
  return write();
}

// There is one record per pair of identifier and player. merge() decides how a report combines
// with the earlier one, and gets an empty optional on the first report.
std::optional<Store::Failure> JsonStore::reportAchievement(const std::string& identifier, const std::string& playerID,
                                                           double percentComplete, double time,
                                                           AchievementUpdate& update) {
  if (auto failure = open()) return failure;
  auto& list = _db->achievements;
  auto it = std::find_if(list.begin(), list.end(), [&](const AchievementRecord& a) {
    return a.identifier == identifier && a.playerID == playerID;
  });
  std::optional<AchievementRecord> before;
  if (it != list.end()) before = *it;
  AchievementUpdate merged = merge(before, identifier, playerID, percentComplete, time);
  if (it != list.end()) {
    *it = merged.stored;
  } else {
    list.push_back(merged.stored);
  }
  // Set before the write, so the caller has the merged result even when the write fails. If the
  // store cannot open, it is left untouched.
  update = merged;
  return write();
}

// Ranks single scores, not players, so one player can appear several times. The bound since is
// inclusive, and a limit of zero or less gives an empty list.
std::optional<Store::Failure> JsonStore::bestScores(const std::string& category, double since, int limit,
                                                    std::vector<ScoreRecord>& scores) {
  scores.clear();
  if (auto failure = open()) return failure;
  // Pointers avoid copying records that the limit will cut off. They stay valid because nothing is
  // added to the scores in this method.
  std::vector<const StoredScore*> rows;
  for (const auto& s : _db->scores) {
    if (s.record.category == category && s.record.time >= since) rows.push_back(&s);
  }
  // Higher value first, then earlier time, then lower id. Scores of 500 at time 20, 700 at 30 and
  // 500 at 10 come out as 700, 500 at 10, 500 at 20.
  std::sort(rows.begin(), rows.end(), [](const StoredScore* a, const StoredScore* b) {
    if (a->record.value != b->record.value) return a->record.value > b->record.value;
    if (a->record.time != b->record.time) return a->record.time < b->record.time;
    return a->id < b->id;
  });
  for (const auto* row : rows) {
    if (static_cast<int>(scores.size()) >= limit) break;
    scores.push_back(row->record);
  }
  return std::nullopt;
}

// Results keep the stored order, which is that of each achievement's first report, since later
// reports overwrite in place.
std::optional<Store::Failure> JsonStore::achievements(const std::string& playerID,
                                                      std::vector<AchievementRecord>& achievements) {
  achievements.clear();
  if (auto failure = open()) return failure;
  for (const auto& a : _db->achievements) {
    if (a.playerID == playerID) achievements.push_back(a);
  }
  return std::nullopt;
}

// The choice is not stored separately: it is the category of the player's latest score that
// carries the flag. With none, the category stays empty and the call still succeeds.
std::optional<Store::Failure> JsonStore::defaultCategory(const std::string& playerID, std::string& category) {
  category.clear();
  if (auto failure = open()) return failure;
  double latest = -INFINITY;
  std::int64_t latestID = -1;
  for (const auto& s : _db->scores) {
    const ScoreRecord& r = s.record;
    if (r.playerID != playerID || !r.setsDefaultLeaderboard) continue;
    // Equal times go to the higher id: A at time 5, then B and C both at 9, gives C.
    if (r.time > latest || (r.time == latest && s.id > latestID)) {
      latest = r.time;
      latestID = s.id;
      category = r.category;
    }
  }
  return std::nullopt;
}

}  // namespace kit::services::games
