#pragma once
// The local games store: a SQLite file, by default Paths::dataDirectory()/games.sqlite, holding
// every score report and, per player, the best progress on each achievement.
//
// The file is opened at the first operation (lazily) and stays open until close() or a failure:
// any operation that fails closes the connection, so the next one opens the file again (a lock that
// has been released). Opening creates the schema in a new file, migrates an older one, and refuses
// one of a newer, unknown version without writing to it. A file that is no database, or one found
// damaged, is moved aside (FILE.corrupt-DATE-TIME, logged) and a new store is started in its place,
// so the reports after it are kept again. The journal is WAL; a lock held by someone else is waited
// for kBusyTimeoutMs, then it is a failure.
//
// The game's reports go through perform(), which runs them on the store's own thread, so a store
// that is locked or slow never holds up the main thread. The operations below may be called on any
// thread; they take turns (a main-thread call waits for the operation under way on the store's
// thread, at most about one busy timeout). Nothing else in the program sees SQLite: every result
// comes back as plain values.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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

  // Runs WORK on the store's own thread, after all work queued before it, then the function WORK
  // returns (if any) on the main run loop, in the same order. Returns at once, from any thread.
  // The thread lives as long as the store: when the store goes, it finishes the work already
  // queued and stops, and what that work would still run on the main run loop is dropped.
  using Work = std::function<std::function<void()>(Store& store)>;
  void perform(Work work);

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
  class Worker;
  std::optional<Failure> openLocked(bool mayMoveAside);
  std::optional<Failure> fail(Failure failure);
  // Moves a corrupt file (and its journal) aside; false when it cannot be moved.
  bool moveAside(const std::filesystem::path& file);

  mutable std::recursive_mutex _mutex;  // around every operation and the connection
  std::filesystem::path _path;
  std::unique_ptr<Connection> _db;
  std::unique_ptr<Worker> _worker;  // declared last: it stops first
};

}  // namespace kit::services::games
