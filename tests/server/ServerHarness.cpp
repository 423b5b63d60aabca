/*
 * Runs the real server binary as a child process against a database of its own and talks to it
 * over HTTP. A test's setup goes from the shared cluster to a freshly migrated database, then to a
 * server whose ready line reveals its port. The remaining helpers use that port to create players
 * and rounds, and a direct database connection to adjust or watch what the server stored.
 */
#include "tests/server/ServerHarness.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "server/SampleRecord.h"
#include "verify/RoundVerifier.h"

namespace popsheet::server::testing {

namespace beast = boost::beast;
namespace http_ = beast::http;
using tcp = boost::asio::ip::tcp;

// Started at the first call and shared by later ones; the static is destroyed at normal process
// exit.
PgCluster& cluster() {
  static PgCluster instance;
  return instance;
}

std::string freshDatabase() {
  static std::atomic<int> counter{0};
  // The process id and a counter give names such as t4711_1, which need no quoting in SQL.
  std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  Connection admin(cluster().conninfo());
  admin.exec("CREATE DATABASE " + name);
  // cluster().conninfo() already names a database; libpq takes the later dbname when one is
  // repeated.
  std::string conninfo = cluster().conninfo() + " dbname=" + name;
  Connection db(conninfo);
  migrate(db);
  return conninfo;
}

// Returns once the child prints a line that starts with the ready text, so the caller can use the
// server straight away. Earlier lines are dropped.
ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::string& conninfo,
                             const std::string& ready) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  _pid = fork();
  if (_pid == 0) {
    // Dies with the test, even when the test is killed (a timeout) before its destructors run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died between fork and prctl, the death signal would not come any more; a parent
    // id of 1 shows that case.
    if (getppid() == 1) _exit(127);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    setenv("DATABASE_URL", conninfo.c_str(), 1);
    std::vector<char*> argv;
    std::string binary = POPSHEET_SERVER_BINARY;
    argv.push_back(binary.data());
    // execv wants writable strings, so the arguments are copied; argv points into the copies,
    // which must live until the call.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // While the parent kept this end open, the read below would not see the end of output from a
  // server that died early.
  close(fds[1]);
  _stdout = fds[0];
  std::string line;
  char c;
  while (read(_stdout, &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.starts_with(ready)) {
      _readyLine = line;
      return;
    }
    line.clear();
  }
  throw std::runtime_error("popsheet-server ended before it was ready");
}

ServerProcess::~ServerProcess() {
  // After wait() has collected the child, the system may give its id to another process, so it
  // must not be signalled again.
  if (!_reaped) {
    kill(_pid, SIGKILL);
    wait();
  }
  close(_stdout);
}

unsigned short ServerProcess::port() const {
  return static_cast<unsigned short>(std::stoi(_readyLine.substr(_readyLine.rfind(':') + 1)));
}

void ServerProcess::signal(int sig) { kill(_pid, sig); }

// Retries when a signal interrupts the wait. The result is the raw status, to be read with
// WIFEXITED and its kin.
int ServerProcess::wait() {
  int status = 0;
  while (waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
  }
  _reaped = true;
  return status;
}

std::unique_ptr<ServerProcess> startApi(const std::string& conninfo, std::vector<std::string> args) {
  // Port 0 lets the system pick a free port, so servers can run side by side. The caller's
  // arguments follow these defaults.
  std::vector<std::string> all = {"serve", "--listen", "127.0.0.1:0", "--threads", "4", "--address-rate", "0",
                                  "--player-rate", "0", "--rank-cache-ms", "0"};
  all.insert(all.end(), args.begin(), args.end());
  return std::make_unique<ServerProcess>(all, conninfo, "listening on ");
}

HttpAnswer http(unsigned short port, const std::string& method, const std::string& target, const std::string& body,
                const std::string& token, const std::map<std::string, std::string>& headers) {
  HttpAnswer answer;
  boost::asio::io_context io;
  beast::tcp_stream stream(io);
  http_::request<http_::string_body> request(http_::string_to_verb(method), target, 11);
  request.set(http_::field::host, "127.0.0.1");
  if (!token.empty()) request.set(http_::field::authorization, "Bearer " + token);
  if (!body.empty()) request.set(http_::field::content_type, "application/json");
  for (const auto& [k, v] : headers) request.set(k, v);
  request.body() = body;
  request.prepare_payload();
  beast::flat_buffer buffer;
  http_::response_parser<http_::string_body> parser;
  // Beast stops at 8 MB for a response by default; longer answers would fail the read.
  parser.body_limit(64 * 1024 * 1024);
  bool answered = false;
  // Asynchronous, so that the deadline holds for every step: a server that stops answering fails
  // the request instead of holding the test.
  stream.expires_after(std::chrono::seconds(60));
  stream.async_connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), [&](beast::error_code ec) {
    if (ec) return;
    http_::async_write(stream, request, [&](beast::error_code, std::size_t) {
      // A server may answer (413) before it has read the whole body and close: read what it said.
      http_::async_read(stream, buffer, parser, [&](beast::error_code readError, std::size_t) {
        answered = !readError;
      });
    });
  });
  // Blocks until the chain of handlers ends, which keeps the locals they capture by reference
  // alive. A failed connection or read returns the answer as it was constructed.
  io.run();
  if (!answered) return answer;
  auto& response = parser.get();
  answer.status = static_cast<int>(response.result_int());
  answer.text = response.body();
  for (const auto& field : response) {
    std::string name(field.name_string());
    // Lower case lets tests look up "content-type" however the server spells it; the unsigned char
    // keeps tolower defined for bytes above 127.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    answer.headers[name] = std::string(field.value());
  }
  // Without exceptions, text that is not JSON gives a discarded value, and answer.text still holds
  // the raw body.
  answer.body = nlohmann::json::parse(answer.text, nullptr, false);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return answer;
}

void ServiceTest::SetUp() {
  // The database comes first because both the test's connection and the server need its conninfo.
  conninfo = freshDatabase();
  db = std::make_unique<Connection>(conninfo);
  api = startApi(conninfo, apiArgs());
  port = api->port();
}

TestPlayer newPlayer(unsigned short port, const std::string& alias) {
  HttpAnswer a = http(port, "POST", "/v1/players", nlohmann::json{{"alias", alias}}.dump());
  if (a.status != 201) throw std::runtime_error("no player: " + a.text);
  return {a.body["player_id"].get<std::string>(), a.body["token"].get<std::string>()};
}

verify::RoundRecord playedRecord(std::uint64_t seed, int taps) { return sampleRecord(seed, taps); }

std::string text(const verify::RoundRecord& record) { return verify::writeRoundRecord(record); }

// The record travels as one JSON string holding its written text, not as a nested object.
std::string recordBody(const verify::RoundRecord& record) { return nlohmann::json{{"record", text(record)}}.dump(); }

IssuedRound playedRound(unsigned short port, const TestPlayer& player, Connection& db, const std::string& category) {
  HttpAnswer a = http(port, "POST", "/v1/rounds", nlohmann::json{{"category", category}}.dump(), player.token);
  if (a.status != 201) throw std::runtime_error("no round: " + a.text);
  // The seed arrives as decimal text, and stoull covers the full unsigned 64-bit range.
  IssuedRound round{a.body["round_id"].get<std::string>(), std::stoull(a.body["seed"].get<std::string>())};
  // Moves the issue time back a minute, so the round looks already played without the test having
  // to wait.
  db.exec("UPDATE rounds SET issued_at = issued_at - interval '60 seconds' WHERE id = $1", {round.id});
  return round;
}

bool waitForEmptyQueue(const std::string& conninfo, int limitSeconds) {
  Connection db(conninfo);
  // Listening starts before the first count; otherwise a notice sent between the count and the
  // wait would be missed.
  db.exec("LISTEN popsheet_done");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  while (db.exec("SELECT count(*) FROM jobs").integer(0, 0) > 0) {
    // Checked only while jobs remain, so an empty queue succeeds even with a limit of 0.
    if (std::chrono::steady_clock::now() > until) return false;
    // A lease that runs out sends no word: look again each second at most.
    db.waitForNotification(1000);
  }
  return true;
}

}  // namespace popsheet::server::testing
