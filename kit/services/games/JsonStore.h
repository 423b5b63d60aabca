#pragma once
// The local games store as a JSON document: the same records as SqliteStore, for a platform without
// SQLite (the browser, where the data folder lives in the page's storage). The document is read at
// opening, through the rules of every file the game loads (FileAccess and JsonReader: a regular
// file, at most kMaximumFileBytes, nesting at most JsonReader::kMaximumDepth), and each record is
// read field by field with its type checked. A document that cannot be read or is not a store is
// moved aside (FileAccess::moveAside) and logged, and a new store starts; damaged records in a
// readable one are dropped, the file as it was moved aside and logged, and the rest kept. A document
// of a newer version is refused without being written to, as SqliteStore refuses it.
//
// Every change is written whole, under a temporary name then renamed. A write that fails is
// reported, and the change stays in the open store (the leaderboard shows it) and goes out with the
// next write that succeeds. Main thread only (the page has one).

#include <memory>

#include "kit/services/games/Store.h"

namespace kit::services::games {

class JsonStore final : public Store {
 public:
  // The store's file is larger than the preferences' limit: every score is kept.
  static constexpr std::size_t kMaximumFileBytes = 8 * 1024 * 1024;

  static JsonStore& shared();
  static std::filesystem::path defaultPath();

  JsonStore();
  ~JsonStore() override;

  void setPath(std::filesystem::path file) override;
  std::filesystem::path path() const override;
  std::optional<Failure> open() override;
  bool isOpen() const override;
  void close() override;
  std::optional<Failure> insertScore(const ScoreRecord& score) override;
  std::optional<Failure> reportAchievement(const std::string& identifier, const std::string& playerID,
                                           double percentComplete, double time, AchievementUpdate& update) override;
  std::optional<Failure> bestScores(const std::string& category, double since, int limit,
                                    std::vector<ScoreRecord>& scores) override;
  std::optional<Failure> achievements(const std::string& playerID,
                                      std::vector<AchievementRecord>& achievements) override;
  std::optional<Failure> defaultCategory(const std::string& playerID, std::string& category) override;

 private:
  struct Connection;
  std::optional<Failure> fail(Failure failure);
  std::optional<Failure> write();

  std::filesystem::path _path;
  std::unique_ptr<Connection> _db;
};

}  // namespace kit::services::games
