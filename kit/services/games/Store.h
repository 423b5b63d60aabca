#pragma once
// The local games store: a SQLite file, by default Paths::dataDirectory()/games.sqlite, holding
// every score report and, per player, the best progress on each achievement.
//
// The file is opened at the first operation (lazily) and stays open until close() or a failure:
// any operation that fails closes the connection, so the next one opens the file again (a lock that
// has been released, a corrupt file that has been replaced). Opening creates the schema in a new
// file, migrates an older one, and refuses one of a newer, unknown version without writing to it.
// The journal is WAL; a lock held by someone else is waited for kBusyTimeoutMs, then it is a failure.
//
// Main thread only. Nothing else in the program sees SQLite: every result comes back as plain values.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::services::games {

struct ScoreRecord {
  std::string category;
  std::string playerID;
  std::string alias;  // the player's name when the score was reported
  std::int64_t value = 0;
  std::uint64_t context = 0;
  double time = 0;  // seconds since the epoch
  bool setsDefaultLeaderboard = false;
};

struct AchievementRecord {
  std::string identifier;
  std::string playerID;
  double percentComplete = 0;  // the highest ever reported, not limited to 100
  bool completed = false;      // reached 100 once; stays so
  double time = 0;             // when the stored progress last rose
};

class Store {
 public:
  // Why an operation failed: WHAT is a short phrase for the trace ("store locked"), DESCRIPTION one
  // line for the log with SQLite's own words. Neither holds the file's path.
  struct Failure {
    std::string what;
    std::string description;
  };

  struct AchievementUpdate {
    AchievementRecord stored;      // the row after the report
    bool becameCompleted = false;  // completed now, and was not before the report
  };

  static constexpr int kSchemaVersion = 1;
  static constexpr int kBusyTimeoutMs = 100;

  // The store the game services use.
  static Store& shared();
  static std::filesystem::path defaultPath();

  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Points the store at FILE (closing the current one); an empty path goes back to defaultPath(),
  // which is read again at each opening.
  void setPath(std::filesystem::path file);
  std::filesystem::path path() const;

  // Opens the file now unless it is open. Operations call it themselves.
  std::optional<Failure> open();
  bool isOpen() const;
  // Closes the connection (a WAL file is checkpointed and removed when no one else has it open).
  void close();

  std::optional<Failure> insertScore(const ScoreRecord& score);
  // Keeps the higher of the stored and the reported percentage; 100 and more counts as completed.
  // A percentage that is not a number counts as 0.
  std::optional<Failure> reportAchievement(const std::string& identifier, const std::string& playerID,
                                           double percentComplete, double time, AchievementUpdate& update);

  // The best LIMIT reports of CATEGORY made at SINCE or later: highest value first, an earlier report
  // before a later one of the same value.
  std::optional<Failure> bestScores(const std::string& category, double since, int limit,
                                    std::vector<ScoreRecord>& scores);
  // PLAYERID's achievements, in the order they were first reported.
  std::optional<Failure> achievements(const std::string& playerID, std::vector<AchievementRecord>& achievements);
  // The category of PLAYERID's latest report that asked to set the default leaderboard; empty if none.
  std::optional<Failure> defaultCategory(const std::string& playerID, std::string& category);

 private:
  struct Connection;
  std::optional<Failure> fail(Failure failure);

  std::filesystem::path _path;
  std::unique_ptr<Connection> _db;
};

}  // namespace kit::services::games
