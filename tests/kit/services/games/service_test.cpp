// The client of the shared leaderboard service against a small stand-in on 127.0.0.1: the device's
// player and its secret, the next round's seed, and the outbox that carries records and
// achievements through a service that is down and a restart of the game, exactly once.

#include "kit/services/games/GameService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Round.h"
#include "kit/services/games/Achievement.h"
#include "kit/services/games/Score.h"
#include "kit/services/games/Store.h"
#include "tests/kit/net/RunLoopPump.h"
#include "tests/kit/services/games/FakeGameService.h"
#include "tests/kit/services/games/GamesTestSupport.h"

using kit::services::games::GameService;
using kit::services::games::OutboxItem;
using kit::services::games::Store;
using kit::services::games::Submission;
using popsheet::test::pumpUntil;
using namespace games_test;

namespace {

constexpr double kDecember2026 = 1797638400;  // 2026-12-19T00:00:00Z

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    popsheet::test::PostWaiter::installed();
    _logToken = kit::foundation::addLogObserver([this](const std::string& line) { logs.push_back(line); });
  }
  ~ServiceTest() override {
    GameService::shared().stop();
    kit::foundation::removeLogObserver(_logToken);
  }

  void start(FakeGameService& service) {
    GameService::shared().start({.serviceURL = service.url() + "/",
                                 .category = "org.popsheet.board",
                                 .alias = [this] { return alias; },
                                 .accountFile = file.folder() / "service-player.json"});
  }
  // The restart of a game: everything in memory goes, the files stay.
  void restart(FakeGameService& service) {
    GameService::shared().stop();
    start(service);
  }

  std::vector<std::string> serviceTrace() const {
    std::vector<std::string> out;
    for (auto& line : harness.traceOf("games"))
      if (line.rfind("games service ", 0) == 0) out.push_back(line.substr(14));
    return out;
  }
  bool traced(const std::string& line) const {
    auto t = serviceTrace();
    return std::find(t.begin(), t.end(), line) != t.end();
  }
  bool awaitTrace(const std::string& line) {
    return pumpUntil([&] { return traced(line); });
  }
  std::vector<std::string> outboxKeys() {
    std::vector<OutboxItem> items;
    Store::shared().outboxItems(items);
    std::vector<std::string> keys;
    for (auto& i : items) keys.push_back(i.key);
    return keys;
  }
  // Plays one round the way the game does: it starts (with the seed handed over, if any), ends with
  // its record, its score is reported and an achievement with it. Returns the round's seed.
  std::uint64_t playRound(int score) {
    auto start = kit::foundation::beginRound();
    kit::foundation::roundFinished({start.seed, start.handed, start.tag, score, 10,
                                    "popsheet-round 1\nseed " + std::to_string(start.seed) + "\nscore " +
                                        std::to_string(score) + "\n"});
    kit::services::games::Score report("org.popsheet.board");
    report.setValue(score);
    report.reportScoreWithCompletionHandler({});
    auto achievement = kit::services::games::Achievement::initWithIdentifier("org.popsheet.board.casual");
    achievement->setPercentComplete(score);
    achievement->reportAchievementWithCompletionHandler({});
    return start.seed;
  }

  kit::backend::headless::Harness harness{{.start = kDecember2026}};
  StoreFile file;
  std::string alias = "Ann";
  std::vector<std::string> logs;

 private:
  std::uint64_t _logToken = 0;
};

TEST_F(ServiceTest, ThePlayerIsMadeOnceAndItsSecretOnlyTheUserCanRead) {
  FakeGameService service;
  start(service);
  ASSERT_TRUE(awaitTrace("round"));
  EXPECT_EQ(serviceTrace(), (std::vector<std::string>{"player", "round"}));
  EXPECT_EQ(GameService::shared().playerID(), "p1");

  auto path = file.folder() / "service-player.json";
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_NE(readBytes(path).find("secret-p1-xyzzy"), std::string::npos);
  for (auto& line : harness.trace()) EXPECT_EQ(line.find("xyzzy"), std::string::npos) << line;
  for (auto& line : logs) EXPECT_EQ(line.find("xyzzy"), std::string::npos) << line;

  // A restart keeps the player and the round that was issued for the next game, whose seed the
  // next round plays with.
  ::chmod(path.c_str(), 0644);
  restart(service);
  auto round = GameService::shared().nextRound();
  ASSERT_TRUE(round);
  EXPECT_EQ(round->roundID, "1000");
  auto start = kit::foundation::beginRound();
  EXPECT_TRUE(start.handed);
  EXPECT_EQ(start.seed, 18446744073709551557u);  // all 64 bits, as a decimal text
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(service.playersMade(), 1);
}

TEST_F(ServiceTest, ASecretTheServiceNoLongerKnowsGetsANewPlayerLoggedOnce) {
  FakeGameService service;
  start(service);
  ASSERT_TRUE(awaitTrace("round"));
  service.forgetPlayers();
  alias = "Bo";  // the next exchange is the alias's: it meets the unknown secret
  GameService::shared().kick();
  ASSERT_TRUE(pumpUntil([&] { return service.playersMade() == 2 && GameService::shared().playerID() == "p2"; }));
  EXPECT_EQ(std::count(logs.begin(), logs.end(),
                       "The leaderboard service no longer knows this device's player; a new one was made"),
            1);
  EXPECT_TRUE(traced("player replaced"));
}

// Rounds without an issued seed (none fetched yet, or one past its time) are played locally, and
// nothing of them goes to the service.
TEST_F(ServiceTest, ARoundWithoutAnIssuedSeedStaysLocal) {
  struct Case {
    std::string name;
    std::string expires;
  };
  for (const Case& c : {Case{"expired", "2026-12-19T00:01:00Z"}, Case{"none yet", ""}}) {
    SCOPED_TRACE(c.name);
    FakeGameService service(c.expires);
    if (c.expires.empty()) service.setMode(FakeGameService::Mode::Down);
    start(service);
    if (!c.expires.empty()) {
      ASSERT_TRUE(awaitTrace("round"));
    }
    playRound(5);
    pumpUntil([] { return false; }, 3);
    for (auto& key : outboxKeys()) EXPECT_EQ(key.rfind("round ", 0), std::string::npos) << key;
    EXPECT_EQ(service.recordPuts(), 0);
    EXPECT_TRUE(GameService::shared().submissions().empty());
    GameService::shared().stop();
  }
}

// A board left open until the issued seed is about to run out (two minutes before the service's
// expiry): the seed is given up and another asked for, so the next round still counts; one that
// cannot be replaced (the service down by then) is not played, and that round stays local.
TEST_F(ServiceTest, AnIssuedSeedIsReplacedBeforeItRunsOut) {
  FakeGameService service("2026-12-19T01:00:00Z");
  start(service);
  ASSERT_TRUE(awaitTrace("round"));
  service.setExpires("2026-12-19T03:00:00Z");
  harness.advance(3600 - 120);
  ASSERT_TRUE(pumpUntil([&] {
    auto next = GameService::shared().nextRound();
    return next && next->roundID == "1001";
  }));
  playRound(9);
  ASSERT_TRUE(awaitTrace("delivered 1001"));
  ASSERT_TRUE(pumpUntil([&] { return GameService::shared().nextRound() && GameService::shared().nextRound()->roundID == "1002"; }));

  service.setMode(FakeGameService::Mode::Down);
  harness.advance(3 * 3600);
  auto round = kit::foundation::beginRound();
  EXPECT_FALSE(round.handed);
  EXPECT_TRUE(round.tag.empty());
}

TEST_F(ServiceTest, ARecordWaitsOutADownServiceAndARestartAndLandsOnce) {
  FakeGameService service;
  start(service);
  ASSERT_TRUE(awaitTrace("round"));
  service.setMode(FakeGameService::Mode::Down);
  playRound(57);
  std::string id = "1000";
  ASSERT_TRUE(awaitTrace("unreachable status 503"));
  auto waiting = outboxKeys();
  EXPECT_NE(std::find(waiting.begin(), waiting.end(), "round " + id), waiting.end());
  ASSERT_EQ(GameService::shared().submissions().size(), 1u);
  EXPECT_EQ(GameService::shared().submissions()[0].state, Submission::State::Waiting);

  // Tried again later, backing off (1, 2, 4 ... seconds); still down.
  auto triedTwice = [] {
    std::vector<OutboxItem> items;
    Store::shared().outboxItems(items);
    return std::any_of(items.begin(), items.end(), [](const OutboxItem& i) { return i.attempts >= 2; });
  };
  for (int i = 0; i < 10 && !triedTwice(); ++i) {
    harness.advance(8);
    pumpUntil(triedTwice, 10);
  }
  ASSERT_TRUE(triedTwice());

  // The game restarts, the service is back: the record is delivered, once.
  service.setMode(FakeGameService::Mode::Up);
  restart(service);
  ASSERT_TRUE(awaitTrace("delivered " + id));
  ASSERT_TRUE(pumpUntil([&] { return outboxKeys().empty(); }));
  EXPECT_EQ(service.recordsTaken(), 1);
  EXPECT_EQ(service.recordPuts(), 1);
  EXPECT_EQ(service.rounds()[id].score, 57);

  // A crash between the delivery and its removal from the outbox sends it again: the service takes
  // the same record for the same round as the one it has.
  Store::shared().putOutboxItem(
      {"round " + id,
       Value{{"kind", "round"}, {"round_id", id}, {"record", service.rounds()[id].record}, {"score", 57}}.dump(), 0,
       kDecember2026},
      GameService::kOutboxLimit);
  restart(service);
  ASSERT_TRUE(pumpUntil([&] { return service.recordPuts() >= 2 && outboxKeys().empty(); }));
  EXPECT_EQ(service.recordsTaken(), 1);
  // The next round is asked for once nothing waits.
  EXPECT_TRUE(pumpUntil([&] { return service.roundsIssued() == 2; }));
}

// A delivered record is being checked until the service says: also across a restart, which asks
// again at once.
TEST_F(ServiceTest, ADeliveredRecordIsCheckedUntilTheServiceHasVerifiedIt) {
  FakeGameService service;
  service.setVerifies(false);
  start(service);
  ASSERT_TRUE(awaitTrace("round"));
  playRound(42);
  ASSERT_TRUE(awaitTrace("delivered 1000"));
  ASSERT_TRUE(pumpUntil([&] { return outboxKeys().empty(); }));
  EXPECT_EQ(service.recordPuts(), 1) << "one delivery, also with an achievement put in the outbox beside it";
  restart(service);
  ASSERT_EQ(GameService::shared().submissions().size(), 1u);
  EXPECT_EQ(GameService::shared().submissions()[0].state, Submission::State::Checking);
  service.setVerifies(true);
  restart(service);
  ASSERT_TRUE(awaitTrace("verified 1000 42"));
  ASSERT_EQ(GameService::shared().submissions().size(), 1u);
  EXPECT_EQ(GameService::shared().submissions()[0].state, Submission::State::Verified);
}

TEST_F(ServiceTest, TheAliasAndAchievementsGoOutWhenTheyChange) {
  FakeGameService service;
  start(service);
  ASSERT_TRUE(awaitTrace("round"));
  alias = "Bo";
  GameService::shared().kick();
  ASSERT_TRUE(awaitTrace("alias"));
  GameService::shared().kick();
  auto achievement = kit::services::games::Achievement::initWithIdentifier("org.popsheet.board.casual");
  achievement->setPercentComplete(140);  // the service takes 0 to 100
  achievement->reportAchievementWithCompletionHandler({});
  ASSERT_TRUE(pumpUntil([&] { return !service.achievements().empty() && outboxKeys().empty(); }));
  EXPECT_EQ(service.aliases(), (std::vector<std::string>{"Bo"}));
  EXPECT_EQ(service.achievements()["org.popsheet.board.casual"], 100);
}

}  // namespace
