#include "server/Database.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "server/Migrations.h"

namespace popsheet::server {

Result::Result(pg_result* result) : _result(result) {}
Result::~Result() {
  if (_result) PQclear(_result);
}
Result::Result(Result&& other) noexcept : _result(other._result) { other._result = nullptr; }
Result& Result::operator=(Result&& other) noexcept {
  if (this != &other) {
    if (_result) PQclear(_result);
    _result = other._result;
    other._result = nullptr;
  }
  return *this;
}
int Result::rows() const { return PQntuples(_result); }
int Result::affected() const {
  const char* n = PQcmdTuples(_result);
  return n && *n ? std::atoi(n) : 0;
}
bool Result::isNull(int row, int column) const { return PQgetisnull(_result, row, column) != 0; }
std::string Result::text(int row, int column) const {
  return std::string(PQgetvalue(_result, row, column), static_cast<std::size_t>(PQgetlength(_result, row, column)));
}
std::int64_t Result::integer(int row, int column) const { return std::strtoll(PQgetvalue(_result, row, column), nullptr, 10); }
double Result::real(int row, int column) const { return std::strtod(PQgetvalue(_result, row, column), nullptr); }
bool Result::boolean(int row, int column) const { return PQgetvalue(_result, row, column)[0] == 't'; }

Connection::Connection(std::string conninfo) : _conninfo(std::move(conninfo)) {}
Connection::~Connection() {
  if (_conn) PQfinish(_conn);
}

void Connection::connect() {
  // A server that went away (restarted, stopped) has said so on the socket, or closed it; reading
  // what waits there finds out before a statement is sent into a dead connection.
  if (_conn && PQtransactionStatus(_conn) == PQTRANS_IDLE) PQconsumeInput(_conn);
  if (_conn && PQstatus(_conn) == CONNECTION_OK) return;
  drop();
  _conn = PQconnectdb(_conninfo.c_str());
  if (PQstatus(_conn) != CONNECTION_OK) {
    std::string message = PQerrorMessage(_conn);
    drop();
    throw DatabaseError("cannot connect to the database: " + message, "");
  }
  PQsetNoticeProcessor(_conn, [](void*, const char*) {}, nullptr);
  // Times travel as text between statements of one session (a report time, a tie's place): the
  // same zone everywhere keeps that text exact and independent of the server's settings.
  PGresult* set = PQexec(_conn, "SET TIME ZONE 'UTC'");
  bool ok = PQresultStatus(set) == PGRES_COMMAND_OK;
  PQclear(set);
  if (!ok) {
    std::string message = PQerrorMessage(_conn);
    drop();
    throw DatabaseError("cannot set up the database session: " + message, "");
  }
}

void Connection::drop() {
  if (_conn) PQfinish(_conn);
  _conn = nullptr;
  _prepared.clear();  // a new session knows none of them
}

namespace {

// Throws the error of a statement that failed (RAW may be null), dropping CONN when it broke.
[[noreturn]] void fail(pg_result* raw, pg_conn* conn, const std::function<void()>& dropConnection) {
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  std::string code = state ? state : "";
  std::string message = PQerrorMessage(conn);
  if (PQstatus(conn) != CONNECTION_OK) {
    dropConnection();
    throw DatabaseError("database connection lost: " + message, "");
  }
  throw DatabaseError(message, code);
}

bool succeeded(pg_result* raw) {
  ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Statements prepared on one connection at most: the server's are a few dozen texts.
constexpr std::size_t kMaxPrepared = 256;

}  // namespace

const char* Connection::prepared(std::string_view sql) {
  std::string text(sql);
  if (auto it = _prepared.find(text); it != _prepared.end()) return it->second.c_str();
  if (_prepared.size() >= kMaxPrepared) return nullptr;
  std::string name = "s" + std::to_string(_prepared.size());
  Result made(PQprepare(_conn, name.c_str(), text.c_str(), 0, nullptr));
  if (!succeeded(made.raw())) fail(made.raw(), _conn, [this] { drop(); });
  return _prepared.emplace(std::move(text), std::move(name)).first->second.c_str();
}

Result Connection::exec(std::string_view sql, const std::vector<Param>& params) {
  connect();
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  // Statements without parameters (BEGIN, COMMIT, ROLLBACK) stay unprepared: a ROLLBACK must run in
  // a transaction that failed, where nothing can be prepared.
  const char* name = params.empty() ? nullptr : prepared(sql);
  PGresult* raw = name ? PQexecPrepared(_conn, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0)
                       : PQexecParams(_conn, std::string(sql).c_str(), static_cast<int>(values.size()), nullptr,
                                      values.data(), nullptr, nullptr, 0);
  Result result(raw);
  if (succeeded(raw)) return result;
  fail(raw, _conn, [this] { drop(); });
}

bool Connection::waitForNotification(int timeoutMs) {
  connect();
  auto pending = [&] {
    PQconsumeInput(_conn);
    bool any = false;
    while (PGnotify* n = PQnotifies(_conn)) {
      PQfreemem(n);
      any = true;
    }
    return any;
  };
  if (pending()) return true;
  pollfd fd{PQsocket(_conn), POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  return pending();
}

Transaction::Transaction(Connection& db) : _db(db) { _db.exec("BEGIN"); }
Transaction::~Transaction() {
  if (_done) return;
  try {
    _db.exec("ROLLBACK");
  } catch (const DatabaseError&) {
    // A connection that is gone has rolled back by itself.
  }
}
void Transaction::commit() {
  _db.exec("COMMIT");
  _done = true;
}

void migrate(Connection& db) {
  db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
  for (const auto& m : migrations()) {
    Transaction tx(db);
    // One migrator at a time, across processes: the others wait here and then find it applied.
    db.exec("SELECT pg_advisory_xact_lock(7400220001)");
    if (db.exec("SELECT 1 FROM schema_migrations WHERE version = $1", {std::to_string(m.version)}).rows() == 0) {
      db.execScript(m.sql);
      db.exec("INSERT INTO schema_migrations (version) VALUES ($1)", {std::to_string(m.version)});
    }
    tx.commit();
  }
}

void Connection::execScript(std::string_view sql) {
  connect();
  PGresult* raw = PQexec(_conn, std::string(sql).c_str());
  Result result(raw);
  if (raw && PQresultStatus(raw) == PGRES_COMMAND_OK) return;
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  throw DatabaseError(PQerrorMessage(_conn), state ? state : "");
}

bool Connection::healthy() {
  // A connection that the database closed while it was idle (a restart) can look open until a
  // statement is sent into it; that statement drops it, and one on a new connection tells.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool hadConnection = _conn != nullptr;
    try {
      return exec("SELECT 1").rows() == 1;
    } catch (const DatabaseError&) {
      // Unless an open connection was lost: the database answered with an error, or none could be made.
      if (_conn || !hadConnection) return false;
    }
  }
  return false;
}

}  // namespace popsheet::server
