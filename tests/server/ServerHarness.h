#pragma once
// What the service's tests share: one throwaway cluster per test program with a fresh database per
// test, the program run as a child process (the API, workers), and a small HTTP client.

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "verify/RoundRecord.h"
#include "tests/server/PgCluster.h"

namespace popsheet::server::testing {

PgCluster& cluster();
// A new empty database with the schema, its conninfo.
std::string freshDatabase();

// popsheet-server ARGS with DATABASE_URL=CONNINFO, stdout read until a line starting with READY
// ("listening on ", "worker ready"); killed (SIGKILL) and reaped when the object goes.
class ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& args, const std::string& conninfo, const std::string& ready);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& readyLine() const { return _readyLine; }
  unsigned short port() const;  // from "listening on http://127.0.0.1:PORT"
  void signal(int sig);
  int wait();  // the exit status (as waitpid gives it)
  pid_t pid() const { return _pid; }

 private:
  pid_t _pid = -1;
  int _stdout = -1;
  std::string _readyLine;
  bool _reaped = false;
};

// The API on port 0 (the kernel picks a free one), rate limits off unless ARGS set them.
std::unique_ptr<ServerProcess> startApi(const std::string& conninfo, std::vector<std::string> args = {});

struct HttpAnswer {
  int status = 0;  // 0: no connection
  nlohmann::json body;
  std::string text;
  std::map<std::string, std::string> headers;  // names in lower case
};
HttpAnswer http(unsigned short port, const std::string& method, const std::string& target,
                const std::string& body = "", const std::string& token = "",
                const std::map<std::string, std::string>& headers = {});

// A test with its own database and the API on it: CONNINFO, a connection DB, the API process and
// its PORT. The API gets APIARGS beside the defaults of startApi.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  virtual std::vector<std::string> apiArgs() const { return {}; }
  std::string conninfo;
  std::unique_ptr<Connection> db;
  std::unique_ptr<ServerProcess> api;
  unsigned short port = 0;
};

// A player through the API: its id and token.
struct TestPlayer {
  std::string id, token;
};
TestPlayer newPlayer(unsigned short port, const std::string& alias);

// A round as the game would record it with SEED: TAPS taps, a tenth of a second apart, on bubbles
// across the sheet (fingers 0 and 1 in turn), its claim the verifier's own replay.
verify::RoundRecord playedRecord(std::uint64_t seed, int taps = 120);
std::string text(const verify::RoundRecord& record);

// Issues a round for PLAYER through the API and moves its issue back a minute, as if it had been
// played; returns the round id and seed.
struct IssuedRound {
  std::string id;
  std::uint64_t seed = 0;
};
IssuedRound playedRound(unsigned short port, const TestPlayer& player, Connection& db,
                        const std::string& category = "com.example.pop");
// The body of PUT /v1/rounds/ID/record.
std::string recordBody(const verify::RoundRecord& record);

// Waits (LISTEN popsheet_done, at most LIMITSECONDS) until no job is left in the queue; false if
// some are still there then.
bool waitForEmptyQueue(const std::string& conninfo, int limitSeconds = 120);

}  // namespace popsheet::server::testing
