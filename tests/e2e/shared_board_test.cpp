// The desktop game on the shared board: the real program (headless replays, each player a home of
// their own) against the real service and its worker on a throwaway PostgreSQL cluster. Two players
// see each other's verified scores and ranks; a record waits out a service that is down; a record
// altered on its way is refused; a service that never answers changes nothing in the round.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/Database.h"
#include "tests/e2e/GameFolderTest.h"
#include "tests/e2e/Processes.h"
#include "tests/kit/net/LocalHttpServer.h"
#include "tests/server/ServerHarness.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace popsheet::test;
using namespace popsheet::server::testing;
using popsheet::server::Connection;

namespace {

constexpr const char* kCategory = "org.popsheet.free.leaderboard";

// N sweeps over the whole sheet from the round's start (12.5 s each; every touch lasts 50 ms and the
// next begins 50 ms later, as a finger's do, where replay taps begin and end at one instant and
// follow each other at that instant), the board at 50 s with the
// name panel when the score enters the table, NAME typed; the board is up at 51 s.
std::string roundThenName(int sweeps, const std::string& name) {
  std::string text;
  for (int pass = 0; pass < sweeps; ++pass) {
    text += "wait 1\n";
    int touches = 0;
    for (int column = 0; column < 6; ++column) {
      int x = 3 + 51 * column + 29, y = (column % 2 ? 73 : 44) + 20 + 29;
      for (int i = 0; i < (column % 2 ? 6 : 7); ++i, ++touches) {
        std::string at = std::to_string(x) + " " + std::to_string(y + 59 * i);
        text += "down 1 " + at + "\nwait 0.05\nup 1 " + at + "\nwait 0.05\n";
      }
    }
    text += "wait " + std::to_string(11.5 - 0.1 * touches) + "\n";
  }
  return text + "wait " + std::to_string(50 - 12.5 * sweeps) + "\nkey ctrl+a\ntype " + name + "\nkey return\nwait 1\n";
}
// From the board: the leaderboard button, and its answer from the service.
const std::string kOpenSharedBoard = "tap 294 41\nwait 1\nawait games leaderboard shared\n";

// The trace's first line holding WHAT, from the character after it; empty when none does.
std::string after(const std::vector<std::string>& trace, const std::string& what) {
  for (auto& line : trace)
    if (auto at = line.find(what); at != std::string::npos) return line.substr(at + what.size());
  return {};
}
std::string lastAfter(const std::vector<std::string>& trace, const std::string& what) {
  for (auto it = trace.rbegin(); it != trace.rend(); ++it)
    if (auto at = it->find(what); at != std::string::npos) return it->substr(at + what.size());
  return {};
}

class SharedBoardTest : public ::testing::Test {
 protected:
  struct Home {
    TempDir dir{"popsheet-home"};
    int runs = 0;
  };

  // One replay of SCRIPT in HOME against URL; its trace.
  std::vector<std::string> play(Home& home, const std::string& script, const std::string& url,
                                const std::string& screenshots = "") {
    auto n = std::to_string(++home.runs);
    auto scriptFile = home.dir.path() / ("script" + n + ".txt");
    auto trace = home.dir.path() / ("trace" + n + ".txt");
    std::ofstream(scriptFile) << script;
    std::string command = gameFolderEnv(home.dir.path(), "LANGUAGE= POPSHEET_CompetitionFeedURL=http://127.0.0.1:9/x "
                                                         "POPSHEET_GameServicesURL=" + url) +
                          "timeout 120 " + POPSHEET_BINARY + " --headless --script " + scriptFile.string() +
                          " --trace " + trace.string() + (screenshots.empty() ? "" : " --screenshots " + screenshots);
    auto r = run(command);
    EXPECT_EQ(r.status, 0) << r.output;
    return lines(slurp(trace));
  }
  std::string serviceURL() const { return "http://127.0.0.1:" + std::to_string(api->port()); }
  // The rounds issued so far, as if they had been played a while ago: the service takes no record
  // sooner than a round lasts after its issue, and a replay plays 45 seconds in a moment.
  void ageIssuedRounds() { Connection(conninfo).exec("UPDATE rounds SET issued_at = issued_at - interval '2 minutes'"); }
  void verifyWhatWaits() {
    ServerProcess worker({"worker"}, conninfo, "worker ready");
    ASSERT_TRUE(waitForEmptyQueue(conninfo, 60));
  }
  std::string shots() const {
    const char* dir = std::getenv("POPSHEET_SHOTS_DIR");
    return dir ? dir : "";
  }

  std::string conninfo = freshDatabase();
  std::unique_ptr<ServerProcess> api = startApi(conninfo);
};

TEST_F(SharedBoardTest, TwoDesktopPlayersSeeEachOthersVerifiedScoresAndRanks) {
  Home ann, bo;
  // First launches: the round at launch is local (no seed yet); the player is made, named, and the
  // next round issued.
  for (auto [home, name] : {std::pair{&ann, "Ann"}, std::pair{&bo, "Bo"}}) {
    auto t = play(*home, "await games service round\n" + roundThenName(2, name) + "await games service alias\n",
                  serviceURL());
    EXPECT_EQ(after(t, "games service "), "player");
  }
  ageIssuedRounds();
  // Second launches: the round plays with the issued seed, and its record goes to the service.
  auto annRound = play(ann, roundThenName(1, "Ann") + "await games service delivered\nawait games service round\n",
                       serviceURL());
  auto boRound = play(bo, roundThenName(3, "Bo") + "await games service delivered\nawait games service round\n",
                      serviceURL());
  int annScore = std::stoi(after(annRound, std::string("games score ") + kCategory + " "));
  int boScore = std::stoi(after(boRound, std::string("games score ") + kCategory + " "));
  ASSERT_GT(boScore, annScore);
  verifyWhatWaits();

  // Third launches, with no worker: each sees both verified rounds with their ranks, and this
  // launch's own round as being checked.
  fs::path annShots = shots().empty() ? ann.dir.path() : fs::path(shots());
  auto annBoard = play(ann, roundThenName(0, "Ann") + kOpenSharedBoard + "screenshot shared-board-checking\n",
                       serviceURL(), annShots.string());
  auto boBoard = play(bo, roundThenName(0, "Bo") + kOpenSharedBoard, serviceURL());
  std::string both = "1:Bo:" + std::to_string(boScore) + "|2:Ann:" + std::to_string(annScore);
  EXPECT_EQ(lastAfter(annBoard, "games leaderboard shared today "), both + "|0:Ann:0");
  EXPECT_EQ(lastAfter(boBoard, "games leaderboard shared today "), both + "|0:Bo:0");
  EXPECT_TRUE(fs::exists(annShots / "shared-board-checking.png"));
}

TEST_F(SharedBoardTest, ARecordWaitsOutADownServiceAndARestartAndLandsOnce) {
  Home di;
  play(di, "await games service round\n", serviceURL());
  ageIssuedRounds();
  std::string url = serviceURL();
  api.reset();  // killed: the round's end finds no service
  auto down = play(di, roundThenName(1, "Di") + "await games service unreachable\n", url);
  EXPECT_FALSE(after(down, "games service queued ").empty());
  EXPECT_EQ(Connection(conninfo).exec("SELECT count(*) FROM records").integer(0, 0), 0);

  api = startApi(conninfo, {"--listen", url.substr(std::string("http://").size())});
  auto back = play(di, "await games service delivered\n", url);
  auto again = play(di, "wait 1\n", url);
  EXPECT_EQ(after(again, "games service delivered"), "") << "nothing waits any more";
  EXPECT_EQ(after(again, "http put"), "");
  EXPECT_EQ(Connection(conninfo).exec("SELECT count(*) FROM records").integer(0, 0), 1);
}

// A proxy between the game and the service raises the score a record claims. The service refuses
// the record, and the board shows the game's own score for it without a rank.
TEST_F(SharedBoardTest, ARecordAlteredOnItsWayIsRefusedAndShownWithoutARank) {
  LocalHttpServer proxy;
  unsigned short port = api->port();
  proxy.routeOthers([port](LocalHttpServer::Exchange& e) {
    const auto& request = e.request();
    std::string body = request.body;
    if (request.method == "PUT" && request.target.ends_with("/record")) {
      auto json = nlohmann::json::parse(body, nullptr, false);
      std::string record = json.value("record", "");
      if (auto at = record.find("\nscore "); at != std::string::npos) {
        auto end = record.find('\n', at + 1);
        int claimed = std::stoi(record.substr(at + 7, end - at - 7));
        record.replace(at + 7, end - at - 7, std::to_string(claimed + 50));
      }
      body = nlohmann::json{{"record", record}}.dump();
    }
    std::string auth = request.header("Authorization");
    auto answer = http(port, request.method, request.target, body, auth.starts_with("Bearer ") ? auth.substr(7) : "");
    e.respond(answer.status ? answer.status : 502, answer.text, "Content-Type: application/json\r\n");
  });

  Home cy;
  play(cy, "await games service round\n", proxy.origin());
  ageIssuedRounds();
  auto round = play(cy, roundThenName(2, "Cy") + "await games service delivered\nawait games service round\n",
                    proxy.origin());
  std::string claimed = after(round, std::string("games score ") + kCategory + " ");
  ASSERT_FALSE(claimed.empty());
  verifyWhatWaits();
  auto refused = Connection(conninfo).exec("SELECT state, reason FROM rounds WHERE state <> 'issued' ORDER BY id");
  ASSERT_EQ(refused.rows(), 1);
  EXPECT_EQ(refused.text(0, 0), "rejected");
  EXPECT_EQ(refused.text(0, 1), "score_mismatch");

  fs::path cyShots = shots().empty() ? cy.dir.path() : fs::path(shots());
  auto board = play(cy, "await games service rejected\n" + roundThenName(0, "Cy") + kOpenSharedBoard +
                            "screenshot shared-board-refused\n",
                    proxy.origin(), cyShots.string());
  // Newest first: this launch's round (being checked), then the refused one with the game's own score.
  EXPECT_EQ(lastAfter(board, "games leaderboard shared today "), "0:Cy:0|0:Cy:" + claimed);
}

// A round in the web edition (headless Chromium on a phone-sized page, tests/web/shared_round.mjs)
// lands on the same board as a desktop round, and each sees the other.
TEST_F(SharedBoardTest, AWebRoundLandsBesideADesktopRound) {
  const fs::path web = fs::path(POPSHEET_TEST_SOURCE_DIR) / "web";
  if (!fs::exists(web / "node_modules/puppeteer-core") || !fs::exists(web / "../../build-web/site/index.html") ||
      run("command -v node").status != 0) {
    GTEST_SKIP() << "no web edition built (scripts/web --build) or no puppeteer-core (npm ci in tests/web)";
  }
  Home ann;
  play(ann, "await games service round\n", serviceURL());
  ageIssuedRounds();
  auto desktop = play(ann, roundThenName(2, "Ann") + "await games service delivered\nawait games service round\n",
                      serviceURL());
  int annScore = std::stoi(after(desktop, std::string("games score ") + kCategory + " "));
  verifyWhatWaits();

  TempDir scratch{"popsheet-web-round"};
  auto go = scratch.path() / "go", output = scratch.path() / "node.txt";
  fs::path shot = (shots().empty() ? scratch.path() : fs::path(shots())) / "shared-board-phone.png";
  ChildProcess node("node", {(web / "shared_round.mjs").string(), serviceURL(), go.string(), shot.string()}, {},
                    output);
  ASSERT_TRUE(waitFor([&] { return slurp(output).find("issued") != std::string::npos || !node.running(); },
                      std::chrono::seconds(60)))
      << slurp(output);
  ageIssuedRounds();
  std::ofstream(go) << "go";
  ASSERT_TRUE(waitFor([&] { return !node.running(); }, std::chrono::seconds(120))) << slurp(output);
  ASSERT_TRUE(WIFEXITED(node.status()) && WEXITSTATUS(node.status()) == 0) << slurp(output);
  verifyWhatWaits();
  auto webRounds = Connection(conninfo).exec(
      "SELECT r.score FROM rounds r JOIN records rec ON rec.round_id = r.id "
      "WHERE r.state = 'verified' AND rec.body LIKE '%edition web%'");
  ASSERT_EQ(webRounds.rows(), 1) << slurp(output);
  int webScore = static_cast<int>(webRounds.integer(0, 0));
  ASSERT_GT(annScore, webScore);

  auto board = play(ann, roundThenName(0, "Ann") + kOpenSharedBoard, serviceURL());
  EXPECT_EQ(lastAfter(board, "games leaderboard shared today "),
            "1:Ann:" + std::to_string(annScore) + "|2:Web:" + std::to_string(webScore) + "|0:Ann:0");
  EXPECT_TRUE(fs::exists(shot));
}

// A service that takes the connection and never answers: the round, the flip to the board and the
// name panel come at the same instants as with no service at all.
TEST_F(SharedBoardTest, AServiceThatNeverAnswersChangesNothingInTheRound) {
  LocalHttpServer hanging;
  hanging.routeOthers([](LocalHttpServer::Exchange& e) { e.waitForGate(); });
  const std::string script = roundThenName(2, "Ed") + "tap 160 330\nwait 47\n";
  Home withService, without;
  auto slow = play(withService, script, hanging.origin());
  auto none = play(without, script, "");
  // What the network does lands whenever it answers: the requests, the service's lines, and the
  // competition file's connection (asked for while the round runs).
  auto game = [](std::vector<std::string> trace) {
    std::erase_if(trace, [](const std::string& line) {
      return line.find(" http ") != std::string::npos || line.find(" games service ") != std::string::npos ||
             line.find(" URLConnection") != std::string::npos;
    });
    return trace;
  };
  EXPECT_GT(hanging.requestCount(), 0u);
  EXPECT_EQ(game(slow), game(none));
}

}  // namespace
