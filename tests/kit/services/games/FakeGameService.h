#pragma once
// A stand-in for the leaderboard service on 127.0.0.1, enough of its API for the client's tests:
// players with tokens, issued rounds, records taken once per round, achievements and a board of the
// verified rounds (every record counts as verified with the score the client claimed). It can be
// down (503 for everything), hang (hold every request until the test lets go) or forget its players.

#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "tests/kit/net/LocalHttpServer.h"

namespace games_test {

using kit::foundation::Value;
using popsheet::test::LocalHttpServer;

class FakeGameService {
 public:
  struct Round {
    std::string player;
    std::string record;
    std::int64_t score = 0;
  };
  enum class Mode { Up, Down, Hang };

  // EXPIRES: the expires_at of every round issued.
  explicit FakeGameService(std::string expires = "2030-01-01T00:00:00Z") : _expires(std::move(expires)) {
    _server.routeOthers([this](LocalHttpServer::Exchange& e) { serve(e); });
  }

  std::string url() const { return _server.origin(); }
  LocalHttpServer& server() { return _server; }

  // What GET /v1/leaderboards/... answers: ENTRIES and ME for the top, AROUND for "around=me".
  void setBoard(Value entries, Value me, Value around = Value::array()) {
    std::lock_guard lock(_mutex);
    _board = {std::move(entries), std::move(me), std::move(around)};
  }

  // Whether the records it takes are verified (otherwise they stay pending).
  void setVerifies(bool verifies) {
    std::lock_guard lock(_mutex);
    _verifies = verifies;
  }

  // The expires_at of the rounds issued from now on.
  void setExpires(std::string expires) {
    std::lock_guard lock(_mutex);
    _expires = std::move(expires);
  }

  void setMode(Mode mode) {
    std::lock_guard lock(_mutex);
    _mode = mode;
  }
  // Every token given so far becomes unknown.
  void forgetPlayers() {
    std::lock_guard lock(_mutex);
    _players.clear();
  }

  template <typename F>
  auto locked(F f) const {
    std::lock_guard lock(_mutex);
    return f();
  }

  std::vector<std::string> boardRequests() const { return locked([&] { return _boardRequests; }); }
  int playersMade() const { return locked([&] { return _playersMade; }); }
  int roundsIssued() const { return locked([&] { return static_cast<int>(_rounds.size()); }); }
  // Rounds with a record, and how many PUTs of a record came in all.
  int recordsTaken() const {
    return locked([&] {
      int n = 0;
      for (auto& [id, r] : _rounds) n += r.record.empty() ? 0 : 1;
      return n;
    });
  }
  int recordPuts() const { return locked([&] { return _recordPuts; }); }
  std::map<std::string, Round> rounds() const { return locked([&] { return _rounds; }); }
  std::vector<std::string> aliases() const { return locked([&] { return _aliasesSet; }); }
  std::map<std::string, double> achievements() const { return locked([&] { return _achievements; }); }

 private:
  static void answer(LocalHttpServer::Exchange& e, int status, const Value& body) {
    e.respond(status, body.dump(), "Content-Type: application/json\r\n");
  }
  static void error(LocalHttpServer::Exchange& e, int status, const std::string& code) {
    answer(e, status, {{"error", {{"code", code}, {"message", code}}}});
  }

  void serve(LocalHttpServer::Exchange& e) {
    Mode mode = locked([&] { return _mode; });
    if (mode == Mode::Hang) {
      e.waitForGate();
      return;
    }
    if (mode == Mode::Down) return error(e, 503, "unavailable");

    const auto& request = e.request();
    std::string target = request.target;
    auto body = Value::parse(request.body, nullptr, false);
    std::string auth = request.header("Authorization");
    std::string token = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : "";
    std::unique_lock lock(_mutex);
    auto player = _players.find(token);

    if (request.method == "POST" && target == "/v1/players") {
      std::string id = "p" + std::to_string(++_playersMade);
      std::string secret = "secret-" + id + "-xyzzy";
      _players[secret] = body.value("alias", id);
      _ids[secret] = id;
      lock.unlock();
      return answer(e, 201, {{"player_id", id}, {"token", secret}});
    }
    if (player == _players.end()) {
      lock.unlock();
      return error(e, 401, "unknown_player");
    }
    std::string playerID = _ids[token];
    if (request.method == "PUT" && target == "/v1/players/me") {
      player->second = body.value("alias", "");
      _aliasesSet.push_back(player->second);
      lock.unlock();
      return answer(e, 200, {{"player_id", playerID}, {"alias", body.value("alias", "")}});
    }
    if (request.method == "POST" && target == "/v1/rounds") {
      std::string id = std::to_string(1000 + _rounds.size());
      _rounds[id] = Round{playerID, "", 0};
      lock.unlock();
      return answer(e, 201, {{"round_id", id}, {"seed", "18446744073709551557"}, {"rules_version", "1"},
                             {"expires_at", _expires}});
    }
    const std::string roundsPrefix = "/v1/rounds/";
    if (target.rfind(roundsPrefix, 0) == 0) {
      std::string rest = target.substr(roundsPrefix.size());
      bool record = rest.size() > 7 && rest.compare(rest.size() - 7, 7, "/record") == 0;
      std::string id = record ? rest.substr(0, rest.size() - 7) : rest;
      auto round = _rounds.find(id);
      if (round == _rounds.end() || round->second.player != playerID) {
        lock.unlock();
        return error(e, 404, "unknown_round");
      }
      if (record && request.method == "PUT") {
        ++_recordPuts;
        std::string text = body.value("record", "");
        if (round->second.record.empty()) {
          round->second.record = text;
          // The score the record claims: the line "score N".
          auto at = text.find("score ");
          round->second.score = at == std::string::npos ? 0 : std::atoll(text.c_str() + at + 6);
          lock.unlock();
          return answer(e, 202, {{"round_id", id}, {"state", "pending"}});
        }
        bool same = round->second.record == text;
        lock.unlock();
        if (!same) return error(e, 409, "round_already_recorded");
        return answer(e, 200, {{"round_id", id}, {"state", "verified"}});
      }
      if (!record && request.method == "GET") {
        Round r = round->second;
        lock.unlock();
        if (r.record.empty() || !_verifies) return answer(e, 200, {{"round_id", id}, {"state", "pending"}});
        return answer(e, 200, {{"round_id", id}, {"state", "verified"}, {"score", r.score},
                               {"ranks", {{"today", 1}, {"week", 1}, {"all", 1}}}});
      }
    }
    if (request.method == "GET" && target.rfind("/v1/leaderboards/", 0) == 0) {
      _boardRequests.push_back(target);
      bool around = target.find("around=me") != std::string::npos;
      Value body = {{"scope", "today"}, {"entries", around ? _board[2] : _board[0]}, {"me", _board[1]}};
      lock.unlock();
      return answer(e, 200, body);
    }
    if (request.method == "POST" && target == "/v1/achievements") {
      double percent = body.value("percent", 0.0);
      auto& best = _achievements[body.value("identifier", "")];
      best = std::max(best, percent);
      lock.unlock();
      return answer(e, 200, {{"identifier", body.value("identifier", "")}, {"percent", percent},
                             {"completed", percent >= 100}});
    }
    lock.unlock();
    error(e, 404, "not_found");
  }

  std::string _expires;
  mutable std::mutex _mutex;
  Mode _mode = Mode::Up;
  bool _verifies = true;
  std::map<std::string, std::string> _players;  // token -> alias
  std::map<std::string, std::string> _ids;      // token -> player id
  std::vector<std::string> _aliasesSet;
  std::map<std::string, Round> _rounds;
  std::map<std::string, double> _achievements;
  std::vector<Value> _board{Value::array(), Value(), Value::array()};
  std::vector<std::string> _boardRequests;
  int _playersMade = 0;
  int _recordPuts = 0;
  // Last: it goes first, joining the threads that serve requests with everything above.
  LocalHttpServer _server;
};

}  // namespace games_test
