// The API over real HTTP on 127.0.0.1: the program on a throwaway database, answering what a game
// and a hostile client send.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <boost/asio/ip/tcp.hpp>
#include <csignal>

#include "tests/server/ServerHarness.h"

namespace popsheet::server {
namespace {

using namespace testing;
using nlohmann::json;

// Runs the server program against a fresh database per test and checks its answers over HTTP:
// aliases, tokens, error bodies, records, achievements, health, cross-origin headers, shutdown and
// rate limits. The fixture brings up the database and the API before a test body starts, so a test
// begins by making players with newPlayer and sends their tokens with its calls. Expected refusals
// mostly go through expectError, while db looks behind the API at the stored rows. Only the API
// process is started, without a worker, so a submitted record stays queued. The rate limit test
// stands outside the fixture because it needs its own server arguments.
class Api : public ServiceTest {
 protected:
  // The cross-origin test sends this exact origin and expects it echoed, so the two strings have
  // to change together.
  std::vector<std::string> apiArgs() const override { return {"--cors-origin", "https://play.example.org"}; }
};

// Checks the one shape that refusals share: a JSON object holding error.code and error.message. A
// missing content-type header makes at() throw, which fails the calling test.
void expectError(const HttpAnswer& a, int status, const std::string& code) {
  EXPECT_EQ(a.status, status) << a.text;
  EXPECT_EQ(a.headers.at("content-type"), "application/json");
  // Looking up a key in a const JSON value that is not an object throws, so the check comes first.
  // ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(a.body.is_object()) << a.text;
  EXPECT_EQ(a.body["error"]["code"], code) << a.text;
  EXPECT_TRUE(a.body["error"]["message"].is_string());
}

TEST_F(Api, AliasesFollowTheNameFieldsRule) {
  TestPlayer p = newPlayer(port, "Ann");
  struct Case {
    std::string alias;   // as it goes into the JSON text (escapes allowed)
    std::string stored;  // what the server keeps when accepted
    bool accepted;
  };
  // The limit of 18 counts UTF-16 units, not bytes or characters: the balloon is one character and
  // four bytes but two units, so it fits with 16 letters (2 + 16 = 18) and fails with 17.
  const std::vector<Case> cases = {
      {"Ann", "Ann", true},
      {std::string(18, 'x'), std::string(18, 'x'), true},
      {std::string(19, 'x'), "", false},
      {R"(\u00e9)" + std::string(17, 'e'), "\xC3\xA9" + std::string(17, 'e'), true},          // one unit: 18
      {R"(\ud83c\udf88)" + std::string(16, 'b'), "\xF0\x9F\x8E\x88" + std::string(16, 'b'), true},  // two: 18
      {R"(\ud83c\udf88)" + std::string(17, 'b'), "", false},                                  // 19
      {"", "", false},
      {R"(back\\slash)", R"(back\slash)", true},  // a backslash is a character like any other
      {R"(tab\there)", "", false},                // a control character
      {"bad\xC3", "", false},                     // UTF-8 cut short
      {"\xED\xA0\x80", "", false},                // a surrogate's bytes
      {R"(\ud800)", "", false},                   // a lone surrogate escape
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    // The body is joined by hand so that escapes and broken bytes reach the server as written;
    // json::dump would escape the backslashes again and throw on invalid UTF-8. The two
    // backslashes of the back\\slash row thus arrive as a JSON escape and are stored as one.
    HttpAnswer a = http(port, "PUT", "/v1/players/me", "{\"alias\": \"" + c.alias + "\"}", p.token);
    if (c.accepted) {
      EXPECT_EQ(a.status, 200) << a.text;
      EXPECT_EQ(a.body["alias"], c.stored);
      EXPECT_EQ(a.body["player_id"], p.id);
    } else {
      // Bytes that are not UTF-8 fail as JSON already; the rest as an alias.
      EXPECT_EQ(a.status, 400) << a.text;
      EXPECT_TRUE(a.body["error"]["code"] == "invalid_alias" || a.body["error"]["code"] == "invalid_body") << a.text;
    }
  }
  EXPECT_EQ(http(port, "POST", "/v1/players", R"({"alias": ""})").status, 400);
  EXPECT_EQ(http(port, "POST", "/v1/players", "").status, 201);  // no alias at all is fine
}

TEST_F(Api, TokensAndTheShapesOfErrors) {
  TestPlayer p = newPlayer(port, "Ann");
  EXPECT_EQ(p.token.size(), 43u);
  // Only the hash is stored.
  EXPECT_EQ(db->exec("SELECT 1 FROM players WHERE position($1::bytea in token_hash) > 0", {p.token}).rows(), 0);

  struct Case {
    const char* name;
    std::string method, target, body, token;
    int status;
    std::string code;
  };
  // The expected codes also pin the order of the checks. Brackets inside a string must not count
  // as nesting, so that row gets as far as invalid_category, while 100 real levels stop at
  // invalid_body. The board rows with an empty token get a 400 for their query rather than
  // missing_token, yet a wrong token on a board is still a 401.
  const std::vector<Case> cases = {
      {"no token", "POST", "/v1/rounds", R"({"category":"com.example.pop"})", "", 401, "missing_token"},
      // One character changed (a token that starts with "x" already gets a "y").
      {"unknown token", "POST", "/v1/rounds", R"({"category":"com.example.pop"})",
       (p.token[0] == 'x' ? "y" : "x") + p.token.substr(1), 401, "unknown_player"},
      {"unknown token on the board", "GET", "/v1/leaderboards/com.example.pop?scope=all", "", "nope", 401,
       "unknown_player"},
      {"bad category", "POST", "/v1/rounds", R"({"category":"no spaces"})", p.token, 400, "invalid_category"},
      {"not an object", "POST", "/v1/rounds", "[1]", p.token, 400, "invalid_body"},
      {"not JSON", "POST", "/v1/rounds", "{", p.token, 400, "invalid_body"},
      {"too deep", "POST", "/v1/rounds", std::string(100, '[') + std::string(100, ']'), p.token, 400, "invalid_body"},
      {"deep but in a string", "POST", "/v1/rounds", R"({"category":"[[[[[[[[[[[[[["})", p.token, 400,
       "invalid_category"},
      {"too large", "POST", "/v1/rounds", "{\"category\":\"" + std::string(700 * 1024, 'a') + "\"}", p.token, 413,
       "request_too_large"},
      {"unknown round", "GET", "/v1/rounds/999", "", p.token, 404, "unknown_round"},
      {"round id not a number", "GET", "/v1/rounds/abc", "", p.token, 404, "unknown_round"},
      {"today without midnight", "GET", "/v1/leaderboards/com.example.pop?scope=today", "", "", 400, "invalid_scope"},
      {"unknown scope", "GET", "/v1/leaderboards/com.example.pop?scope=year", "", "", 400, "invalid_scope"},
      {"limit too big", "GET", "/v1/leaderboards/com.example.pop?limit=101", "", "", 400, "invalid_limit"},
      {"two positions", "GET", "/v1/leaderboards/com.example.pop?after=1&before=5", "", "", 400, "invalid_position"},
      {"percent below 0", "POST", "/v1/achievements", R"({"identifier":"com.example.pop.casual","percent":-1})",
       p.token, 400, "invalid_percent"},
      {"no such path", "GET", "/v1/nothing", "", "", 404, "not_found"},
      {"no HTML at the root", "GET", "/", "", "", 404, "not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(http(port, c.method, c.target, c.body, c.token), c.status, c.code);
  }
}

TEST_F(Api, RecordsAreIdempotentAndARoundTakesOneRecord) {
  TestPlayer ann = newPlayer(port, "Ann");
  TestPlayer bob = newPlayer(port, "Bob");
  HttpAnswer round = http(port, "POST", "/v1/rounds", R"({"category":"com.example.pop"})", ann.token);
  ASSERT_EQ(round.status, 201) << round.text;
  std::string id = round.body["round_id"];
  // The harness holds seeds as 64-bit integers; as a JSON number, one above 2^53 could lose digits
  // in a client that reads numbers as doubles.
  EXPECT_TRUE(round.body["seed"].is_string());
  EXPECT_FALSE(round.body["rules_version"].get<std::string>().empty());
  EXPECT_TRUE(round.body["expires_at"].get<std::string>().ends_with("Z"));

  std::string path = "/v1/rounds/" + id + "/record";
  // This text is no playable round, yet it is accepted below: the PUT answers before any replay,
  // and judging the record is left to the queued job.
  std::string record = json{{"record", "popsheet-round 1\nthe same bytes\n"}}.dump();
  // Bob gets the same answer as for a round that does not exist, so it does not tell him that the
  // id is in use.
  expectError(http(port, "PUT", path, record, bob.token), 404, "unknown_round");  // not Bob's
  HttpAnswer first = http(port, "PUT", path, record, ann.token);
  EXPECT_EQ(first.status, 202) << first.text;
  EXPECT_EQ(first.body["state"], "pending");
  // A client that lost the first answer can send the same bytes again: 200 instead of 202 says
  // that the record was already there.
  HttpAnswer again = http(port, "PUT", path, record, ann.token);
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["state"], "pending");
  expectError(http(port, "PUT", path, json{{"record", "popsheet-round 1\nother bytes\n"}}.dump(), ann.token), 409,
              "round_already_recorded");
  HttpAnswer state = http(port, "GET", "/v1/rounds/" + id, "", ann.token);
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(state.body["state"], "pending");

  // Four PUTs have been sent by now (Bob's, the first, the repeat, the different bytes), and only
  // the first may have left a record and a job. Counting whole tables works because the database
  // belongs to this test alone.
  EXPECT_EQ(db->exec("SELECT count(*) FROM records").integer(0, 0), 1);
  EXPECT_EQ(db->exec("SELECT count(*) FROM jobs").integer(0, 0), 1);

  // A round whose seed has expired takes no record, but the one it has is still answered.
  HttpAnswer late = http(port, "POST", "/v1/rounds", R"({"category":"com.example.pop"})", ann.token);
  // Without a WHERE this expires both rounds, the recorded one too, which is what gives the last
  // check its meaning: a repeat is recognised before the expiry is looked at.
  db->exec("UPDATE rounds SET expires_at = now() - interval '1 second'");
  expectError(http(port, "PUT", "/v1/rounds/" + late.body["round_id"].get<std::string>() + "/record", record, ann.token),
              410, "round_expired");
  EXPECT_EQ(http(port, "PUT", path, record, ann.token).status, 200);
}

TEST_F(Api, AchievementsKeepTheirHighestPercentageAndStayCompleted) {
  TestPlayer p = newPlayer(port, "Ann");
  struct Report {
    const char* identifier;
    double percent;
    double keptPercent;
    bool completed;
  };
  // The rows run in order for one player and build on each other: casual goes 40, 20, 100, 10 and
  // keeps 40, 40, 100, 100. Reordering them changes the expected values.
  const std::vector<Report> reports = {
      {"com.example.pop.casual", 40, 40, false},
      {"com.example.pop.casual", 20, 40, false},   // lower: the higher one stays
      {"com.example.pop.casual", 100, 100, true},
      {"com.example.pop.casual", 10, 100, true},   // completion is sticky
      {"com.example.pop.double", 250, 100, true},  // above 100 counts as complete
      {"com.example.pop.serious", 0, 0, false},
  };
  for (const auto& r : reports) {
    SCOPED_TRACE(std::string(r.identifier) + " " + std::to_string(r.percent));
    HttpAnswer a = http(port, "POST", "/v1/achievements", json{{"identifier", r.identifier}, {"percent", r.percent}}.dump(),
                        p.token);
    ASSERT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(a.body["identifier"], r.identifier);
    EXPECT_EQ(a.body["percent"].get<double>(), r.keptPercent);
    EXPECT_EQ(a.body["completed"], r.completed);
  }
  HttpAnswer list = http(port, "GET", "/v1/players/me/achievements", "", p.token);
  ASSERT_EQ(list.status, 200);
  // JSON arrays compare in order, so the sequence of the list is checked as well. The achievement
  // reported at 0 percent is listed too.
  EXPECT_EQ(list.body["achievements"],
            json::parse(R"([{"identifier":"com.example.pop.casual","percent":100.0,"completed":true},
                            {"identifier":"com.example.pop.double","percent":100.0,"completed":true},
                            {"identifier":"com.example.pop.serious","percent":0.0,"completed":false}])"));
  // Another player sees none of them.
  EXPECT_EQ(http(port, "GET", "/v1/players/me/achievements", "", newPlayer(port, "Bob").token).body["achievements"],
            json::array());
}

TEST_F(Api, HealthMetricsAndCrossOriginCalls) {
  EXPECT_EQ(http(port, "GET", "/healthz").status, 200);
  EXPECT_EQ(http(port, "GET", "/readyz").status, 200);
  HttpAnswer metrics = http(port, "GET", "/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_TRUE(metrics.headers.at("content-type").starts_with("text/plain"));
  EXPECT_NE(metrics.text.find("popsheet_verification_queue_depth 0"), std::string::npos) << metrics.text;
  // The counter must stand at exactly this test's single readyz call, so another one added before
  // the metrics are read would break the check.
  EXPECT_NE(metrics.text.find("popsheet_http_requests_total{route=\"readyz\",status=\"200\"} 1"), std::string::npos);

  HttpAnswer allowed = http(port, "OPTIONS", "/v1/rounds", "", "", {{"Origin", "https://play.example.org"}});
  EXPECT_EQ(allowed.status, 204);
  EXPECT_EQ(allowed.headers["access-control-allow-origin"], "https://play.example.org");
  HttpAnswer other = http(port, "OPTIONS", "/v1/rounds", "", "", {{"Origin", "https://evil.example.com"}});
  // Without this header a browser keeps the answer from the calling page; the status is left
  // unchecked.
  EXPECT_EQ(other.headers.count("access-control-allow-origin"), 0u);

  // SIGTERM: the API stops by itself, with an idle keep-alive connection open.
  boost::asio::io_context io;
  // Sends nothing and stays open until the test ends, so the server cannot count on its clients
  // hanging up first. Nothing may call the API after the signal.
  boost::asio::ip::tcp::socket idle(io);
  idle.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  api->signal(SIGTERM);
  int status = api->wait();
  // A process ended by the signal itself would fail WIFEXITED, so this passes only if the program
  // handles SIGTERM and exits with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ApiLimits, AnAddressOverItsRateIsToldWhenToComeBack) {
  std::string conninfo = freshDatabase();
  auto api = startApi(conninfo, {"--address-rate", "1"});  // a burst of 2, then one a second
  int limited = 0;
  HttpAnswer last;
  // Sent quickly, the five requests use up the burst of 2 and the other three are refused.
  // Expecting at least two refusals leaves room for one request let through by the refill of one a
  // second, but the last must still be refused.
  for (int i = 0; i < 5; ++i) {
    last = http(api->port(), "GET", "/healthz");
    if (last.status == 429) ++limited;
  }
  EXPECT_GE(limited, 2);
  expectError(last, 429, "rate_limited");
  EXPECT_GE(std::stoi(last.headers.at("retry-after")), 1);
}

}  // namespace
}  // namespace popsheet::server
