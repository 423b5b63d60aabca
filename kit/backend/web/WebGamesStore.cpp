// The games store in the browser: the same records in a JSON document, "games.json" in
// the data folder (which the page keeps in its storage, see js/storage.js). The document is read at
// opening and written whole, under a temporary name then renamed, after every change. A document that
// does not parse, or one of a newer version, is refused without being written to, as the desktop's
// SQLite store refuses it; the game then reports the failure like any other.

#include "kit/backend/web/WebGamesStore.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "kit/foundation/Paths.h"

namespace kit::backend::web {

using nlohmann::json;
using namespace services::games;

// Keeps scores and achievements as one JSON object in memory and mirrors it to disk. Each
// operation first calls open(), which loads the document once and leaves it in _db; the queries
// scan its arrays, and the two changing methods edit them and then hand the whole document to
// writeDocument(). A failure goes through fail(), which drops the connection, so the next
// operation reads the file again. nextID lives beside the document and is worked out anew at each
// opening.
struct WebGamesStore::Connection {
  json document;
  std::int64_t nextID = 1;
};

namespace {

// The keys must match those read by scoreFrom(); a key renamed on one side only would silently
// read back as its default. The id is stored in the row but is not part of ScoreRecord, so the
// queries fetch it separately.
json scoreJSON(const ScoreRecord& s, std::int64_t id) {
  return {{"id", id},          {"category", s.category}, {"player", s.playerID},
          {"alias", s.alias},  {"value", s.value},       {"context", s.context},
          {"time", s.time},    {"setsDefault", s.setsDefaultLeaderboard}};
}

// Missing keys take the defaults given here. The typed zeros matter, because value() returns the
// type of its default: a plain 0 would read the score as an int.
ScoreRecord scoreFrom(const json& j) {
  return {j.value("category", ""), j.value("player", ""), j.value("alias", ""), j.value("value", std::int64_t{0}),
          j.value("context", std::uint64_t{0}), j.value("time", 0.0), j.value("setsDefault", false)};
}

AchievementRecord achievementFrom(const json& j) {
  return {j.value("identifier", ""), j.value("player", ""), j.value("percent", 0.0), j.value("completed", false),
          j.value("time", 0.0)};
}

}  // namespace

WebGamesStore& WebGamesStore::shared() {
  static WebGamesStore store;
  return store;
}

std::filesystem::path WebGamesStore::defaultPath() { return foundation::Paths::dataDirectory() / "games.json"; }

// Defined here and not in the header, because destroying the unique_ptr needs the complete
// Connection.
WebGamesStore::WebGamesStore() = default;
WebGamesStore::~WebGamesStore() = default;

// Closing first makes the next operation load from the new file instead of carrying the old
// document over to it.
void WebGamesStore::setPath(std::filesystem::path file) {
  close();
  _path = std::move(file);
}

std::filesystem::path WebGamesStore::path() const { return _path.empty() ? defaultPath() : _path; }
bool WebGamesStore::isOpen() const { return _db != nullptr; }
// Loses no stored change, since a changing method reports success only after the document is on
// disk.
void WebGamesStore::close() { _db.reset(); }

// Closing also discards an edit that could not be written, so a row that was reported as failed
// does not turn up in later queries or get saved with the next change.
std::optional<Store::Failure> WebGamesStore::fail(Failure failure) {
  close();
  return failure;
}

std::optional<Store::Failure> WebGamesStore::open() {
  // Already open: the document in memory is used and the file is not read again.
  if (_db) return std::nullopt;
  auto file = path();
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail({"store unwritable", "The games store's folder cannot be made: " + ec.message()});
  // Built in a local and moved to _db only at the end, so a refused document never leaves the
  // store half open.
  auto connection = std::make_unique<Connection>();
  std::ifstream in(file);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    connection->document = json::parse(text.str(), nullptr, false);
    // A parse error gives a discarded value, so broken or empty text ends here, as does valid JSON
    // that is not an object.
    if (!connection->document.is_object()) return fail({"store corrupt", "The games store is not a JSON object"});
    // A document without a version counts as 0 and is accepted.
    int version = connection->document.value("version", 0);
    if (version > kSchemaVersion) {
      return fail({"store too new", "The games store has version " + std::to_string(version) +
                                        ", newer than this program's " + std::to_string(kSchemaVersion)});
    }
  } else {
    // With no file yet the store starts empty; the file appears with the first change, not at
    // opening.
    connection->document = json::object();
  }
  auto& d = connection->document;
  // Set in memory only; an older document keeps its number on disk until the next write.
  d["version"] = kSchemaVersion;
  if (!d.contains("scores") || !d["scores"].is_array()) d["scores"] = json::array();
  if (!d.contains("achievements") || !d["achievements"].is_array()) d["achievements"] = json::array();
  // New ids continue after the highest stored one: rows 3 and 7 make the next id 8. They must keep
  // rising, because the queries break ties between equal times by id.
  for (const auto& s : d["scores"]) connection->nextID = std::max(connection->nextID, s.value("id", std::int64_t{0}) + 1);
  _db = std::move(connection);
  return std::nullopt;
}

namespace {

bool writeDocument(const std::filesystem::path& file, const json& document) {
  auto temporary = file;
  // The temporary file sits in the same folder, so the rename stays within one file system and
  // replaces the old document in one step. Process 42 would write "games.json.tmp-42".
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << document.dump();
    // A failed write is caught here, before the rename, and the previous document stays in place.
    // The enclosing block closes the stream before the file is renamed.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

}  // namespace

std::optional<Store::Failure> WebGamesStore::insertScore(const ScoreRecord& score) {
  if (auto failure = open()) return failure;
  _db->document["scores"].push_back(scoreJSON(score, _db->nextID++));
  if (!writeDocument(path(), _db->document)) return fail({"store unwritable", "The games store cannot be written"});
  return std::nullopt;
}

std::optional<Store::Failure> WebGamesStore::reportAchievement(const std::string& identifier, const std::string& playerID,
                                                       double percentComplete, double time, AchievementUpdate& update) {
  if (auto failure = open()) return failure;
  // The JSON library writes NaN as null, which would not read back as a number, so it is stored as
  // 0.
  const double reported = std::isnan(percentComplete) ? 0.0 : percentComplete;
  auto& list = _db->document["achievements"];
  auto it = std::find_if(list.begin(), list.end(), [&](const json& a) {
    return a.value("identifier", "") == identifier && a.value("player", "") == playerID;
  });
  std::optional<AchievementRecord> before;
  // Copied before the row is overwritten, because becameCompleted below still needs the old state.
  if (it != list.end()) before = achievementFrom(*it);
  AchievementRecord after{identifier, playerID, reported, reported >= 100, time};
  if (before) {
    // Progress never falls. With 40 stored, a report of 25 keeps 40 and the old time; a report of
    // 100 stores 100 with the new time and sets becameCompleted; a second 100 changes nothing and
    // leaves becameCompleted false.
    after.percentComplete = std::max(before->percentComplete, reported);
    after.completed = before->completed || after.percentComplete >= 100;
    bool rose = after.percentComplete > before->percentComplete || after.completed != before->completed;
    if (!rose) after.time = before->time;
  }
  json row = {{"identifier", identifier}, {"player", playerID}, {"percent", after.percentComplete},
              {"completed", after.completed}, {"time", after.time}};
  if (it != list.end()) {
    *it = row;
  } else {
    list.push_back(row);
  }
  if (!writeDocument(path(), _db->document)) return fail({"store unwritable", "The games store cannot be written"});
  // The caller's update is filled only once the write has succeeded.
  update.stored = after;
  update.becameCompleted = after.completed && !(before && before->completed);
  return std::nullopt;
}

std::optional<Store::Failure> WebGamesStore::bestScores(const std::string& category, double since, int limit,
                                                std::vector<ScoreRecord>& scores) {
  // Cleared before opening, so a failure leaves the caller an empty list and not an earlier
  // result.
  scores.clear();
  if (auto failure = open()) return failure;
  std::vector<std::pair<std::int64_t, ScoreRecord>> rows;
  for (const auto& s : _db->document["scores"]) {
    ScoreRecord r = scoreFrom(s);
    if (r.category == category && r.time >= since) rows.emplace_back(s.value("id", std::int64_t{0}), r);
  }
  // Highest value first, then the earlier time, then the lower id. Scores of 500 at time 20, 500
  // at time 10 and 700 at time 30 come out as 700, 500 (time 10), 500 (time 20).
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.second.value != b.second.value) return a.second.value > b.second.value;
    if (a.second.time != b.second.time) return a.second.time < b.second.time;
    return a.first < b.first;
  });
  for (const auto& [id, r] : rows) {
    // A limit of zero or less gives no rows. Nothing is merged by player, so one player can fill
    // several places.
    if (static_cast<int>(scores.size()) >= limit) break;
    scores.push_back(r);
  }
  return std::nullopt;
}

std::optional<Store::Failure> WebGamesStore::achievements(const std::string& playerID,
                                                  std::vector<AchievementRecord>& achievements) {
  achievements.clear();
  if (auto failure = open()) return failure;
  for (const auto& a : _db->document["achievements"]) {
    if (a.value("player", "") == playerID) achievements.push_back(achievementFrom(a));
  }
  return std::nullopt;
}

std::optional<Store::Failure> WebGamesStore::defaultCategory(const std::string& playerID, std::string& category) {
  category.clear();
  if (auto failure = open()) return failure;
  double latest = -INFINITY;
  std::int64_t latestID = -1;
  for (const auto& s : _db->document["scores"]) {
    ScoreRecord r = scoreFrom(s);
    std::int64_t id = s.value("id", std::int64_t{0});
    if (r.playerID != playerID || !r.setsDefaultLeaderboard) continue;
    // The latest flagged score decides, and at equal times the higher id, which was inserted
    // later. Without a flagged score the category stays empty.
    if (r.time > latest || (r.time == latest && id > latestID)) {
      latest = r.time;
      latestID = id;
      category = r.category;
    }
  }
  return std::nullopt;
}

}  // namespace kit::backend::web
