/*
 * Keeps score reports and achievement progress in one SQLite file, with one connection shared
 * under a mutex. Requests open the database when it is not open yet: openLocked checks the
 * version, switches to write-ahead logging, runs the missing migrations and only then stores the
 * connection in _db. A failed statement ends in fail, which closes the connection so that the next
 * request opens it afresh, and moves a corrupt file out of the way. Public methods call each other
 * with the lock held, so the mutex has to be recursive.
 */
#include "kit/services/games/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <string_view>
#include <system_error>

#include "kit/foundation/FileAccess.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"

namespace kit::services::games {
namespace {

struct DatabaseCloser {
  // The v2 close matters: fail closes the connection while a caller's Query may still hold a
  // statement, and SQLite then puts off the real close until that statement is finalized.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Schema steps: entry V brings a store of version V to version V + 1. A step is never changed once
// released; a new version adds a step.
constexpr const char* kMigrations[] = {
    // 0 -> 1: score reports and achievement progress.
    "CREATE TABLE scores ("
    "  id INTEGER PRIMARY KEY,"
    "  category TEXT NOT NULL,"
    "  player TEXT NOT NULL,"
    "  alias TEXT NOT NULL,"
    "  value INTEGER NOT NULL,"
    "  context INTEGER NOT NULL,"  // the unsigned 64-bit context, stored by its bits
    "  time REAL NOT NULL,"
    "  sets_default INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX scores_by_category ON scores (category, value DESC, time);"
    "CREATE TABLE achievements ("
    "  identifier TEXT NOT NULL,"
    "  player TEXT NOT NULL,"
    "  percent REAL NOT NULL,"
    "  completed INTEGER NOT NULL,"
    "  time REAL NOT NULL,"
    "  PRIMARY KEY (identifier, player));",
};
// openLocked indexes the steps by version up to kSchemaVersion, so a higher version without its
// step would read past the array.
static_assert(std::size(kMigrations) == Store::kSchemaVersion, "one migration step per schema version");

// fail compares a failure's short text with this one to decide whether to move the file aside, so
// whatFor must return this same constant.
constexpr const char* kCorrupt = "store corrupt";

// The low byte is the primary code. Extended codes are switched on in openLocked, so 267, a
// special case of corruption, must still be recognised as 11, SQLITE_CORRUPT.
bool isCorrupt(int code) { return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT; }

// The log is the main thread's: a line from the store goes there like the outcome of the work.
void logOnMainThread(std::string line) {
  foundation::RunLoop::main().post([line = std::move(line)] { foundation::log(line); });
}

std::string whatFor(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "store locked";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return kCorrupt;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "store unwritable";
    case SQLITE_CANTOPEN:
      return "store cannot be opened";
    case SQLITE_FULL:
      return "store full";
    case SQLITE_IOERR:
      return "store unreadable";
    default:
      return "store failed";
  }
}

// With a connection, the words are those of the latest call on it, so this must run before a
// ROLLBACK or a close. DB is null when SQLite could not even allocate a connection.
Store::Failure failureFor(int code, sqlite3* db) {
  // SQLite's messages name tables and columns at most, never the file.
  std::string words = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return {whatFor(code), "The games store failed: " + words};
}

// One prepared statement; the first error (preparing, binding or stepping) sticks.
class Query {
 public:
  Query(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    // A failed prepare leaves the statement null; _code then keeps bind and step from touching it.
    _code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    _statement.reset(raw);
  }

  // Parameters count from 1, while the result columns read below count from 0. SQLITE_TRANSIENT
  // makes SQLite copy the text, so the caller's string may go before the step.
  Query& bind(int index, std::string_view text) {
    if (_code == SQLITE_OK)
      _code = sqlite3_bind_text(_statement.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // A plain int would be ambiguous between this overload and the double one, which is why callers
  // spell out std::int64_t.
  Query& bind(int index, std::int64_t value) {
    if (_code == SQLITE_OK) _code = sqlite3_bind_int64(_statement.get(), index, value);
    return *this;
  }
  Query& bind(int index, double value) {
    if (_code == SQLITE_OK) _code = sqlite3_bind_double(_statement.get(), index, value);
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or the error.
  int step() {
    if (_code != SQLITE_OK) return _code;
    int rc = sqlite3_step(_statement.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) _code = rc;
    return rc;
  }

  std::string text(int column) const {
    // The text is fetched before its length, because sqlite3_column_bytes then counts the bytes of
    // that same UTF-8 form. An SQL NULL comes back as an empty string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_statement.get(), column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(_statement.get(), column))) : std::string();
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(_statement.get(), column); }
  double real(int column) const { return sqlite3_column_double(_statement.get(), column); }

 private:
  Statement _statement;
  int _code = SQLITE_OK;
};

// The store's version, or the error reading it (the first read of a file: garbage shows here).
int readVersion(sqlite3* db, int& version) {
  // A file just created answers 0, the version the first migration starts from.
  Query query(db, "PRAGMA user_version");
  int rc = query.step();
  if (rc != SQLITE_ROW) return rc;
  version = static_cast<int>(query.integer(0));
  return SQLITE_OK;
}

// Zero is known because it means a store without tables yet. A negative or higher version is
// refused before anything is written.
bool isKnownVersion(int version) { return version >= 0 && version <= Store::kSchemaVersion; }

Store::Failure unknownVersion(int version) {
  return {kit::format("store version %d unknown", version),
          kit::format("The games store has version %d; this program knows versions up to %d", version,
                      Store::kSchemaVersion)};
}

}  // namespace

struct SqliteStore::Connection {
  Database db;
  sqlite3* get() const { return db.get(); }
  // Runs all the statements in SQL, which a migration step needs; a Query would prepare only the
  // first one.
  int exec(const char* sql) const { return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr); }
};

SqliteStore& SqliteStore::shared() {
  static SqliteStore store;
  return store;
}

std::filesystem::path SqliteStore::defaultPath() { return foundation::Paths::dataDirectory() / "games.sqlite"; }

SqliteStore::SqliteStore() = default;
SqliteStore::~SqliteStore() = default;

void SqliteStore::setPath(std::filesystem::path file) {
  std::lock_guard lock(_mutex);
  // The old connection goes first, so the next request opens the new file and not the one still
  // held.
  close();
  _path = std::move(file);
}

std::filesystem::path SqliteStore::path() const {
  std::lock_guard lock(_mutex);
  return _path.empty() ? defaultPath() : _path;
}

bool SqliteStore::isOpen() const {
  std::lock_guard lock(_mutex);
  return _db != nullptr;
}

void SqliteStore::close() {
  std::lock_guard lock(_mutex);
  _db.reset();
}

std::optional<Store::Failure> SqliteStore::fail(Failure failure) {
  // Closing comes before the move, so _db no longer holds the file. The failure is still returned:
  // the request that met the damage fails, and only the next one gets a new store.
  close();
  // A file found damaged is kept for the player, out of the way, and the next request starts anew.
  if (failure.what == kCorrupt) moveAside(path());
  return failure;
}

// True only when a file was there and has been moved, which is what openLocked needs to know
// before it tries again.
bool SqliteStore::moveAside(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;
  auto aside = foundation::FileAccess::moveAside(file, ec);
  if (ec) {
    logOnMainThread("The games store is corrupt and could not be moved aside (" + ec.message() + ")");
    return false;
  }
  // The journal of the damaged file goes with it: it must not be laid over the new store.
  for (const char* suffix : {"-wal", "-shm"}) {
    auto journal = file;
    journal += suffix;
    if (!std::filesystem::exists(journal, ec)) continue;
    auto journalAside = aside;
    journalAside += suffix;
    std::filesystem::rename(journal, journalAside, ec);
    // A journal that cannot be renamed is deleted, since SQLite finds it by the database's name
    // and would apply it to the new file.
    if (ec) std::filesystem::remove(journal, ec);
  }
  logOnMainThread("The games store is corrupt; it was moved aside as " + aside.filename().string() +
                  " and a new one started");
  return true;
}

std::optional<Store::Failure> SqliteStore::open() {
  std::lock_guard lock(_mutex);
  return openLocked(true);
}

std::optional<Store::Failure> SqliteStore::openLocked(bool mayMoveAside) {
  // Requests call open each time, so an open store must cost nothing here.
  if (_db) return std::nullopt;
  auto file = path();
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail({"store unwritable", "The games store's folder cannot be made: " + ec.message()});

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto connection = std::make_unique<Connection>(Connection{Database(raw)});  // closed on every way out
  if (rc != SQLITE_OK) return fail(failureFor(rc, raw));
  sqlite3_extended_result_codes(raw, 1);
  // A lock held by another program is waited for up to this long before the request fails as
  // "store locked".
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);

  // The version is read before anything is written, so a store of a newer program stays as it is.
  int version = 0;
  if ((rc = readVersion(raw, version)) != SQLITE_OK) {
    // The message is taken while the connection still exists; the reset below closes it so that
    // the file can be moved.
    auto failure = failureFor(rc, raw);
    if (isCorrupt(rc) && mayMoveAside) {
      connection.reset();
      // The second try passes false, so a new file that also reads as corrupt cannot send this
      // round again.
      if (moveAside(file)) return openLocked(false);
      close();
      return failure;
    }
    return fail(std::move(failure));
  }
  if (!isKnownVersion(version)) return fail(unknownVersion(version));

  {
    Query wal(raw, "PRAGMA journal_mode=WAL");
    if ((rc = wal.step()) != SQLITE_ROW) return fail(failureFor(rc, raw));
  }

  if (version < kSchemaVersion) {
    // IMMEDIATE takes the write lock at once, so of two programs opening an old store only one
    // migrates; the other waits and then finds the new version.
    if ((rc = connection->exec("BEGIN IMMEDIATE")) != SQLITE_OK) return fail(failureFor(rc, raw));
    auto rollback = [&](Failure failure) {
      connection->exec("ROLLBACK");
      return fail(std::move(failure));
    };
    // Another program may have migrated the file between the first read and the lock.
    if ((rc = readVersion(raw, version)) != SQLITE_OK) return rollback(failureFor(rc, raw));
    if (!isKnownVersion(version)) return rollback(unknownVersion(version));
    // Entry v leads from version v to v + 1: an empty store at 0 runs kMigrations[0] and ends at
    // 1. If another program got here first, version already equals kSchemaVersion and no step
    // runs.
    for (int v = version; v < kSchemaVersion; ++v) {
      if ((rc = connection->exec(kMigrations[v])) != SQLITE_OK) return rollback(failureFor(rc, raw));
    }
    std::string setVersion = kit::format("PRAGMA user_version = %d", kSchemaVersion);
    if ((rc = connection->exec(setVersion.c_str())) != SQLITE_OK) return rollback(failureFor(rc, raw));
    if ((rc = connection->exec("COMMIT")) != SQLITE_OK) return rollback(failureFor(rc, raw));
  }

  // Set last, so a connection in _db has passed the version check and the migrations.
  _db = std::move(connection);
  return std::nullopt;
}

std::optional<Store::Failure> SqliteStore::insertScore(const ScoreRecord& score) {
  std::lock_guard lock(_mutex);
  if (auto failure = open()) return failure;
  Query insert(_db->get(),
               "INSERT INTO scores (category, player, alias, value, context, time, sets_default) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)");
  // The unsigned context is stored as a signed number with the same bits: the largest 64-bit value
  // becomes -1, and bestScores casts it back.
  insert.bind(1, score.category)
      .bind(2, score.playerID)
      .bind(3, score.alias)
      .bind(4, score.value)
      .bind(5, static_cast<std::int64_t>(score.context))
      .bind(6, score.time)
      .bind(7, std::int64_t{score.setsDefaultLeaderboard ? 1 : 0});
  if (int rc = insert.step(); rc != SQLITE_DONE) return fail(failureFor(rc, _db->get()));
  return std::nullopt;
}

std::optional<Store::Failure> SqliteStore::reportAchievement(const std::string& identifier, const std::string& playerID,
                                                       double percentComplete, double time, AchievementUpdate& update) {
  std::lock_guard lock(_mutex);
  if (auto failure = open()) return failure;
  sqlite3* db = _db->get();
  // The write lock is taken before the old record is read, so no other program can change it
  // between the read and the write, and no progress is lost.
  int rc = _db->exec("BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return fail(failureFor(rc, db));
  auto rollback = [&](int code) {
    // The failure is built before the ROLLBACK, which would replace SQLite's message with its own
    // result.
    auto failure = failureFor(code, db);
    _db->exec("ROLLBACK");
    return fail(std::move(failure));
  };

  // Stays empty when the player has no record of this achievement yet; that is an ordinary case
  // for merge and not an error.
  std::optional<AchievementRecord> before;
  {
    Query select(db, "SELECT percent, completed, time FROM achievements WHERE identifier = ? AND player = ?");
    select.bind(1, identifier).bind(2, playerID);
    rc = select.step();
    if (rc == SQLITE_ROW) {
      before = AchievementRecord{identifier, playerID, select.real(0), select.integer(1) != 0, select.real(2)};
    } else if (rc != SQLITE_DONE) {
      return rollback(rc);
    }
  }

  AchievementUpdate merged = merge(before, identifier, playerID, percentComplete, time);
  const AchievementRecord& after = merged.stored;

  {
    // The conflict target is the table's primary key, so each player has one row per achievement:
    // the first report inserts it and later ones overwrite it.
    Query upsert(db,
                 "INSERT INTO achievements (identifier, player, percent, completed, time) VALUES (?, ?, ?, ?, ?) "
                 "ON CONFLICT (identifier, player) DO UPDATE SET "
                 "percent = excluded.percent, completed = excluded.completed, time = excluded.time");
    upsert.bind(1, identifier)
        .bind(2, playerID)
        .bind(3, after.percentComplete)
        .bind(4, std::int64_t{after.completed ? 1 : 0})
        .bind(5, after.time);
    if ((rc = upsert.step()) != SQLITE_DONE) return rollback(rc);
  }
  if ((rc = _db->exec("COMMIT")) != SQLITE_OK) return rollback(rc);

  // Written only after the commit, so on a failure the caller's update is left as it was.
  update = merged;
  return std::nullopt;
}

std::optional<Store::Failure> SqliteStore::bestScores(const std::string& category, double since, int limit,
                                                std::vector<ScoreRecord>& scores) {
  std::lock_guard lock(_mutex);
  // Cleared before the store is opened, so a failure leaves an empty list and not the caller's old
  // rows.
  scores.clear();
  if (auto failure = open()) return failure;
  // Each row is a report, so a player can appear several times. Equal values go to the earlier
  // one: 500 at time 10, 500 at time 5 and 700 come out as 700, 500 from time 5, 500 from time 10.
  Query select(_db->get(),
               "SELECT category, player, alias, value, context, time, sets_default FROM scores "
               "WHERE category = ? AND time >= ? ORDER BY value DESC, time ASC, id ASC LIMIT ?");
  select.bind(1, category).bind(2, since).bind(3, std::int64_t{limit});
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    scores.push_back({select.text(0), select.text(1), select.text(2), select.integer(3),
                      static_cast<std::uint64_t>(select.integer(4)), select.real(5), select.integer(6) != 0});
  }
  if (rc != SQLITE_DONE) {
    // A list cut short by an error would look like a complete board, so the rows read so far are
    // dropped.
    scores.clear();
    return fail(failureFor(rc, _db->get()));
  }
  return std::nullopt;
}

std::optional<Store::Failure> SqliteStore::achievements(const std::string& playerID,
                                                  std::vector<AchievementRecord>& achievements) {
  std::lock_guard lock(_mutex);
  achievements.clear();
  if (auto failure = open()) return failure;
  // Later reports update a row in place and keep its rowid, so an achievement holds its position
  // as its progress grows.
  Query select(_db->get(),
               "SELECT identifier, player, percent, completed, time FROM achievements "
               "WHERE player = ? ORDER BY rowid");
  select.bind(1, playerID);
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    achievements.push_back({select.text(0), select.text(1), select.real(2), select.integer(3) != 0, select.real(4)});
  }
  if (rc != SQLITE_DONE) {
    achievements.clear();
    return fail(failureFor(rc, _db->get()));
  }
  return std::nullopt;
}

std::optional<Store::Failure> SqliteStore::defaultCategory(const std::string& playerID, std::string& category) {
  std::lock_guard lock(_mutex);
  category.clear();
  if (auto failure = open()) return failure;
  // The latest report that asked to be the default wins, and of two with the same time the one
  // inserted later.
  Query select(_db->get(),
               "SELECT category FROM scores WHERE player = ? AND sets_default != 0 "
               "ORDER BY time DESC, id DESC LIMIT 1");
  select.bind(1, playerID);
  int rc = select.step();
  // No row is still a success: category stays empty, and the caller has to handle that.
  if (rc == SQLITE_ROW) {
    category = select.text(0);
  } else if (rc != SQLITE_DONE) {
    return fail(failureFor(rc, _db->get()));
  }
  return std::nullopt;
}

}  // namespace kit::services::games
