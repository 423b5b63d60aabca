#pragma once
// The local games store: every score report and, per player, the best progress on each achievement.
// This is its interface; SqliteStore keeps it in a SQLite file, and the program (or a test's main)
// installs the one the game services use with Store::install.
//
// A store is opened at its first operation (lazily) and stays open until close() or a failure: any
// operation that fails closes it, so the next one opens it again. Every result comes back as plain
// values. The game services' reports reach it on their own thread (StoreQueue), the leaderboard
// screen's reads on the main thread: an implementation takes calls from both in turns.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  // line for the log with the storage's own words. Neither holds the file's path.
  struct Failure {
    std::string what;
    std::string description;
  };

  struct AchievementUpdate {
    AchievementRecord stored;      // the row after the report
    bool becameCompleted = false;  // completed now, and was not before the report
  };

  // The version of the stored layout that this build reads and writes.
  static constexpr int kSchemaVersion = 1;

  // Every store's rule for a report of PERCENTCOMPLETE (not a number counts as 0) at TIME over the
  // stored progress BEFORE: the highest percentage ever reported is kept, completed stays so once
  // it is, and the time moves only when the progress rose.
  static AchievementUpdate merge(const std::optional<AchievementRecord>& before, const std::string& identifier,
                                 const std::string& playerID, double percentComplete, double time);

  // The store the game services use; using them before one is installed is a programming error.
  static Store& shared() {
    if (!installed()) {
      std::fputs("kit: no games store installed (the program installs one at launch)\n", stderr);
      std::abort();
    }
    return *installed();
  }
  // Not owned; it must outlive every use. nullptr uninstalls.
  static void install(Store* store) { installed() = store; }

  Store() = default;
  virtual ~Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Points the store at FILE (closing the current one); an empty path goes back to the store's
  // default, which is looked up again at each opening.
  virtual void setPath(std::filesystem::path file) = 0;
  virtual std::filesystem::path path() const = 0;

  // Opens the store now unless it is open. Operations call it themselves.
  virtual std::optional<Failure> open() = 0;
  virtual bool isOpen() const = 0;
  virtual void close() = 0;

  virtual std::optional<Failure> insertScore(const ScoreRecord& score) = 0;
  // Keeps the higher of the stored and the reported percentage; 100 and more counts as completed.
  // A percentage that is not a number counts as 0.
  virtual std::optional<Failure> reportAchievement(const std::string& identifier, const std::string& playerID,
                                                   double percentComplete, double time, AchievementUpdate& update) = 0;

  // The best LIMIT reports of CATEGORY made at SINCE or later: highest value first, an earlier report
  // before a later one of the same value.
  virtual std::optional<Failure> bestScores(const std::string& category, double since, int limit,
                                            std::vector<ScoreRecord>& scores) = 0;
  // PLAYERID's achievements, in the order they were first reported.
  virtual std::optional<Failure> achievements(const std::string& playerID,
                                              std::vector<AchievementRecord>& achievements) = 0;
  // The category of PLAYERID's latest report that asked to set the default leaderboard; empty if none.
  virtual std::optional<Failure> defaultCategory(const std::string& playerID, std::string& category) = 0;

 private:
  static Store*& installed() {
    static Store* store = nullptr;
    return store;
  }
};

}  // namespace kit::services::games
