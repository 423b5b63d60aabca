/*
 * Wraps one raw SQLite handle: the constructor opens it or leaves it null, and the other methods
 * test for null through isOpen(), so after a failed open they report failure or do nothing.
 */
#include "kit/services/games/ForeignConnection.h"

#include <sqlite3.h>

namespace kit::services::games {

struct ForeignConnection::Handle {
  sqlite3* db = nullptr;
  ~Handle() { sqlite3_close_v2(db); }
};

ForeignConnection::ForeignConnection(const std::filesystem::path& file) : _handle(std::make_unique<Handle>()) {
  if (sqlite3_open_v2(file.c_str(), &_handle->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually gives back a handle even when opening fails, so it has to be closed here; the
    // null then marks the connection as not open.
    sqlite3_close_v2(_handle->db);
    _handle->db = nullptr;
  }
}

ForeignConnection::~ForeignConnection() = default;

bool ForeignConnection::isOpen() const { return _handle->db != nullptr; }

bool ForeignConnection::execute(const std::string& sql) {
  return isOpen() && sqlite3_exec(_handle->db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ForeignConnection::beginExclusive() { return execute("BEGIN EXCLUSIVE"); }

void ForeignConnection::rollback() { execute("ROLLBACK"); }

std::optional<int> ForeignConnection::userVersion() {
  if (!isOpen()) return std::nullopt;
  sqlite3_stmt* statement = nullptr;
  std::optional<int> version;
  if (sqlite3_prepare_v2(_handle->db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    version = sqlite3_column_int(statement, 0);
  }
  // Also reached when preparing failed: finalizing a null statement does nothing.
  sqlite3_finalize(statement);
  return version;
}

bool ForeignConnection::setUserVersion(int version) {
  return execute("PRAGMA user_version = " + std::to_string(version));
}

}  // namespace kit::services::games
