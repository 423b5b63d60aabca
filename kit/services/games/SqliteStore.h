#pragma once
// The games store in a SQLite file, by default Paths::dataDirectory()/games.sqlite.
//
// Opening creates the schema in a new file, migrates an older one, and refuses one of a newer, unknown
// version without writing to it. Any operation that fails closes the connection, so the next one
// opens the file again (a lock that has been released). A file that is no database, or one found
// damaged, is moved aside (FILE.corrupt-DATE-TIME, logged on the main run loop) and a new store is
// started in its place, so the reports after it are kept again. The journal is WAL; a lock held by
// someone else is waited for kBusyTimeoutMs, then it is a failure.
//
// Any thread: the operations take turns (a main-thread read waits for the report under way on the
// games services' thread, at most about one busy timeout). Nothing else in the program sees SQLite.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "kit/services/games/Store.h"

struct sqlite3;

namespace kit::services::games {

class SqliteStore final : public Store {
 public:
  static constexpr int kBusyTimeoutMs = 100;

  // The one the program installs (Store::install(&SqliteStore::shared())); it closes at exit.
  static SqliteStore& shared();
  static std::filesystem::path defaultPath();

  SqliteStore();
  ~SqliteStore() override;

  void setPath(std::filesystem::path file) override;
  std::filesystem::path path() const override;
  std::optional<Failure> open() override;
  bool isOpen() const override;
  // Closes the connection (a WAL file is checkpointed and removed when no one else has it open).
  void close() override;
  std::optional<Failure> insertScore(const ScoreRecord& score) override;
  std::optional<Failure> reportAchievement(const std::string& identifier, const std::string& playerID,
                                           double percentComplete, double time, AchievementUpdate& update) override;
  std::optional<Failure> bestScores(const std::string& category, double since, int limit,
                                    std::vector<ScoreRecord>& scores) override;
  std::optional<Failure> achievements(const std::string& playerID, std::vector<AchievementRecord>& achievements) override;
  std::optional<Failure> defaultCategory(const std::string& playerID, std::string& category) override;
  std::optional<Failure> putOutboxItem(const OutboxItem& item, int keep) override;
  std::optional<Failure> outboxItems(std::vector<OutboxItem>& items) override;
  std::optional<Failure> removeOutboxItem(const std::string& key) override;
  std::optional<Failure> countOutboxAttempt(const std::string& key) override;

 private:
  struct Connection;
  std::optional<Failure> openLocked(bool mayMoveAside);
  std::optional<Failure> fail(Failure failure);
  // Runs BODY between BEGIN IMMEDIATE and COMMIT; BODY returns SQLITE_OK, or the code of the error
  // that rolls it all back. The store is open.
  std::optional<Failure> inTransaction(const std::function<int(sqlite3* db)>& body);
  // Runs SQL, a statement on the outbox with the item's KEY as its one parameter.
  std::optional<Failure> changeOutboxItem(const char* sql, const std::string& key);
  // Moves a corrupt file (and its journal) aside; false when it cannot be moved.
  bool moveAside(const std::filesystem::path& file);

  mutable std::recursive_mutex _mutex;  // around every operation and the connection
  std::filesystem::path _path;
  std::unique_ptr<Connection> _db;
};

}  // namespace kit::services::games
