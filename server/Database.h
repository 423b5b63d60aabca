#pragma once
// A PostgreSQL connection through libpq, and the results of its statements. Every statement is sent
// with its parameters apart from its text, in text form. A statement with parameters is prepared on
// its connection the first time it runs and executed by name after that, so the server parses and
// plans it once per connection instead of at every request. A connection is used by one thread at a
// time; a lost connection is reconnected at the next statement (and prepares its statements again).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace popsheet::server {

// A statement that failed, or a connection that could not be made. `sqlState` is PostgreSQL's
// five-character code ("23505" for a unique violation), empty when the connection failed.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(const std::string& message, std::string sqlState)
      : std::runtime_error(message), _sqlState(std::move(sqlState)) {}
  const std::string& sqlState() const { return _sqlState; }
  bool connectionLost() const { return _sqlState.empty() || _sqlState.starts_with("08") || _sqlState.starts_with("57P"); }

 private:
  std::string _sqlState;
};

class Result {
 public:
  explicit Result(pg_result* result);
  ~Result();
  Result(Result&& other) noexcept;
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int rows() const;
  int affected() const;  // rows changed by an INSERT, UPDATE or DELETE
  bool isNull(int row, int column) const;
  std::string text(int row, int column) const;
  std::int64_t integer(int row, int column) const;
  double real(int row, int column) const;
  bool boolean(int row, int column) const;
  pg_result* raw() const { return _result; }

 private:
  pg_result* _result;
};

// A parameter: text, or SQL NULL.
using Param = std::optional<std::string>;

class Connection {
 public:
  explicit Connection(std::string conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement; throws DatabaseError on failure (and drops a broken connection, so the next
  // call connects again).
  Result exec(std::string_view sql, const std::vector<Param>& params = {});
  // Runs a script of several statements without parameters: the migrations, and nothing else.
  void execScript(std::string_view sql);
  // Whether the database answers, on a new connection when the open one turns out to be lost.
  bool healthy();
  // Waits up to TIMEOUTMS for a notification on a channel this connection LISTENs to (or for a
  // signal); true when one came.
  bool waitForNotification(int timeoutMs);

 private:
  void connect();
  void drop();
  // The name of SQL's prepared statement on this connection, prepared now if it was not yet; null
  // when the connection holds as many as it keeps (the statement then runs unprepared).
  const char* prepared(std::string_view sql);
  std::string _conninfo;
  pg_conn* _conn = nullptr;
  std::unordered_map<std::string, std::string> _prepared;  // SQL -> statement name
};

// BEGIN ... COMMIT around a scope; rolls back unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& db);
  ~Transaction();
  void commit();

 private:
  Connection& _db;
  bool _done = false;
};

// The schema's migrations, in order; applied ones are remembered in schema_migrations.
void migrate(Connection& db);

}  // namespace popsheet::server
