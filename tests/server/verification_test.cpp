// Records on their way to the board: verified by the game's own verifier in the worker, forged ones
// rejected with their reason, and many workers sharing one queue.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "server/Worker.h"
#include "tests/server/ServerHarness.h"
#include "verify/RoundVerifier.h"

namespace popsheet::server {
namespace {

using namespace testing;
using nlohmann::json;

// Each test drives the service over HTTP and decides itself when verification happens: a round
// stays pending until verifyQueued() or a worker process runs.
class Verification : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    worker.conninfo = conninfo;
  }
  // Runs the worker's loop in this process until the queue is empty.
  void verifyQueued() {
    // Each call works on the queue and its result says whether to go on. The first false ends the
    // loop, so records queued later need another call of verifyQueued().
    while (runJobs(*db, worker)) {
    }
  }
  // Reads a round as its owner, whose token goes with the request. A status other than 200 marks
  // the test failed but does not stop it, and the body is returned all the same.
  json state(const std::string& id, const TestPlayer& p, const std::string& query = "") {
    HttpAnswer a = http(port, "GET", "/v1/rounds/" + id + query, "", p.token);
    EXPECT_EQ(a.status, 200) << a.text;
    return a.body;
  }
  WorkerOptions worker;
};

TEST_F(Verification, ARoundFromIssueToRank) {
  TestPlayer ann = newPlayer(port, "Ann");
  TestPlayer bob = newPlayer(port, "Bob");
  IssuedRound annRound = playedRound(port, ann, *db);
  verify::RoundRecord annRecord = playedRecord(annRound.seed, 120);
  ASSERT_GT(annRecord.score, 0);
  ASSERT_EQ(http(port, "PUT", "/v1/rounds/" + annRound.id + "/record", recordBody(annRecord), ann.token).status, 202);
  // The 202 above only says that the record was taken in. No worker has run yet, so the round has
  // to read as pending here.
  EXPECT_EQ(state(annRound.id, ann)["state"], "pending");
  verifyQueued();
  json verified = state(annRound.id, ann);
  EXPECT_EQ(verified["state"], "verified");
  EXPECT_EQ(verified["score"], annRecord.score);
  EXPECT_EQ(verified["ranks"], json::parse(R"({"today": 1, "week": 1, "all": 1})"));

  // Bob's round has fewer taps, so a lower score: second everywhere.
  IssuedRound bobRound = playedRound(port, bob, *db);
  verify::RoundRecord bobRecord = playedRecord(bobRound.seed, 20);
  // Rank 2 below rests on a strictly lower score; with equal scores the expected ranks would no
  // longer follow.
  ASSERT_LT(bobRecord.score, annRecord.score);
  ASSERT_EQ(http(port, "PUT", "/v1/rounds/" + bobRound.id + "/record", recordBody(bobRecord), bob.token).status, 202);
  verifyQueued();
  EXPECT_EQ(state(bobRound.id, bob)["ranks"], json::parse(R"({"today": 2, "week": 2, "all": 2})"));

  HttpAnswer board = http(port, "GET", "/v1/leaderboards/com.example.pop?scope=week&around=me", "", bob.token);
  ASSERT_EQ(board.status, 200) << board.text;
  ASSERT_EQ(board.body["entries"].size(), 2u);
  EXPECT_EQ(board.body["entries"][0]["alias"], "Ann");
  EXPECT_EQ(board.body["entries"][0]["player_id"], ann.id);
  EXPECT_EQ(board.body["entries"][0]["score"], annRecord.score);
  EXPECT_EQ(board.body["entries"][1]["rank"], 2);
  EXPECT_EQ(board.body["me"], json({{"rank", 2}, {"score", bobRecord.score}}));
  // Without a token: the same entries, no "me".
  HttpAnswer open = http(port, "GET", "/v1/leaderboards/com.example.pop?scope=all&limit=1&after=1");
  // after=1 passes over the first entry and limit=1 leaves one more, so of Ann and Bob only Bob is
  // listed.
  ASSERT_EQ(open.body["entries"].size(), 1u);
  EXPECT_EQ(open.body["entries"][0]["alias"], "Bob");
  EXPECT_TRUE(open.body["me"].is_null());
}

TEST_F(Verification, ForgedRecordsAreRejectedWithTheirReason) {
  TestPlayer p = newPlayer(port, "Mallory");
  // Lends its seed to the case of another round's seed. That record is honest in itself, so only a
  // comparison with the seed issued for its round can reject it.
  IssuedRound other = playedRound(port, p, *db);
  struct Case {
    const char* name;
    std::function<void(verify::RoundRecord&)> forge;  // applied to a good record of the round
    // Empty when the record has to be verified, otherwise the exact reason the round has to show.
    std::string reason;
    bool young = false;  // sent right after issue
  };
  const std::vector<Case> cases = {
      {"an honest round", [](verify::RoundRecord&) {}, ""},
      {"one touch moved",
       [](verify::RoundRecord& r) {
         // The first touch, to the first place that changes what the round gives (the same total
         // can come out of other pops by chance, so the search goes on until it does not).
         verify::RoundRecord moved = r;
         // Coordinates are hundredths of a point: y starts at 21.00 in steps of 13, x at 1.00 in
         // steps of 7. The break leaves only the inner loop; the outer condition then sees the
         // failed replay and ends the search with moved at the place found.
         for (std::int64_t y = 2100; y < 46000 && verify::verifyRound(moved).ok; y += 1300) {
           for (std::int64_t x = 100; x < 32000; x += 700) {
             moved.touches[0].x100 = x;
             moved.touches[0].y100 = y;
             if (!verify::verifyRound(moved).ok) break;
           }
         }
         if (verify::verifyRound(moved).ok) ADD_FAILURE() << "no single move of the first touch changed the round";
         r = moved;
       },
       "score_mismatch"},
      {"the claimed score raised", [](verify::RoundRecord& r) { r.score += 1; }, "score_mismatch"},
      {"another round's seed", [&](verify::RoundRecord& r) { r = playedRecord(other.seed); }, "seed_mismatch"},
      {"another rules version", [](verify::RoundRecord& r) { r.rulesVersion = "0123456789abcdef"; }, "rules_mismatch"},
      {"sent sooner than a round lasts", [](verify::RoundRecord&) {}, "round_too_short", true},
      {"forty new touches in one second",
       [](verify::RoundRecord& r) {
         r.touches.clear();
         // Begins fall every 20 ms from 1.00 s to 1.78 s, each ended 10 ms later, so all forty lie
         // within one second. With ten fingers in turn, a finger is up again long before its next
         // touch.
         for (int i = 0; i < 40; ++i) {
           r.touches.push_back({1000000 + i * 20000, verify::TouchPhase::Begin, i % 10, 5000, 5000});
           r.touches.push_back({1000000 + i * 20000 + 10000, verify::TouchPhase::End, i % 10, 5000, 5000});
         }
         // The old claims no longer fit the new touches. Taking score and pops from the replay
         // makes the claim true, which leaves the touch rate as the thing to reject.
         auto replay = verify::verifyRound(r);
         r.score = replay.score;
         r.pops = replay.pops;
       },
       "too_many_touches_per_second"},
      {"every tap ended at the instant it began (quick clicks, the keyboard's presses)",
       [](verify::RoundRecord& r) {
         for (std::size_t i = 1; i < r.touches.size(); ++i) {
           auto& t = r.touches[i];
           const auto& before = r.touches[i - 1];
           // Only an End directly after its own finger's Begin is pulled back, to the time of the
           // entry before it, so the list stays in time order: 1000000 and 1010000 become 1000000
           // twice. Such a pair is accepted, unlike the repeated touch of the next case.
           if (t.phase == verify::TouchPhase::End && before.phase == verify::TouchPhase::Begin && t.finger == before.finger) {
             t.micros = before.micros;
           }
         }
       },
       ""},
      {"one finger twice at one instant",
       [](verify::RoundRecord& r) { r.touches.insert(r.touches.begin() + 1, r.touches[0]); }, "finger_twice_at_one_instant"},
  };
  std::vector<std::tuple<std::string, std::string, std::string>> sent;  // case, round, reason
  for (const auto& c : cases) {
    HttpAnswer a = http(port, "POST", "/v1/rounds", R"({"category":"com.example.pop"})", p.token);
    std::string id = a.body["round_id"];
    // A round lasts 45 seconds, so moving the issue time back by 60 lets a record sent at once
    // count as played in full. The young case skips this to get round_too_short.
    if (!c.young) db->exec("UPDATE rounds SET issued_at = issued_at - interval '60 seconds' WHERE id = $1", {id});
    verify::RoundRecord r = playedRecord(std::stoull(a.body["seed"].get<std::string>()));
    c.forge(r);
    HttpAnswer answer = http(port, "PUT", "/v1/rounds/" + id + "/record", recordBody(r), p.token);
    // Forged or not, the record is taken in with 202: the verdict shows only after the worker has
    // run.
    ASSERT_EQ(answer.status, 202) << c.name << ": " << answer.text;
    sent.emplace_back(c.name, id, c.reason);
  }
  // A record that is not one at all.
  HttpAnswer garbage = http(port, "POST", "/v1/rounds", R"({"category":"com.example.pop"})", p.token);
  std::string garbageId = garbage.body["round_id"];
  db->exec("UPDATE rounds SET issued_at = issued_at - interval '60 seconds' WHERE id = $1", {garbageId});
  // The text starts like a record and breaks off after its second line: the API takes it in, but
  // it cannot be parsed.
  ASSERT_EQ(http(port, "PUT", "/v1/rounds/" + garbageId + "/record", R"({"record":"popsheet-round 1\nrules x\n"})",
                 p.token).status, 202);
  sent.emplace_back("not a record", garbageId, "malformed_record");

  verifyQueued();
  for (const auto& [name, id, reason] : sent) {
    SCOPED_TRACE(name);
    json s = state(id, p);
    if (reason.empty()) {
      EXPECT_EQ(s["state"], "verified") << s.dump();
    } else {
      EXPECT_EQ(s["state"], "rejected") << s.dump();
      EXPECT_EQ(s["reason"], reason) << s.dump();
    }
  }
  // The board holds the honest rounds alone, and the metrics count the rejections by reason.
  EXPECT_EQ(db->exec("SELECT count(*) FROM scores").integer(0, 0), 2);
  std::string metrics = http(port, "GET", "/metrics").text;
  for (const char* line : {"popsheet_verifications_total{outcome=\"verified\"} 2",
                           "popsheet_verifications_total{outcome=\"score_mismatch\"} 2",
                           "popsheet_verifications_total{outcome=\"seed_mismatch\"} 1",
                           "popsheet_verifications_total{outcome=\"malformed_record\"} 1"}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  }
}

// A record that crashes the verifier's child or hangs it costs that record alone: it is rejected
// with what happened to the child, the records before and after it in the batch are verified, and
// the API answers while the child hangs. (The worker's test hook makes the child crash or hang on
// cue; no record can reach it.)
TEST_F(Verification, ACrashOrAHangCostsOnlyItsRecord) {
  TestPlayer p = newPlayer(port, "Eve");
  std::vector<std::string> ids, records;
  std::vector<int> scores;
  for (int i = 0; i < 5; ++i) {
    IssuedRound round = playedRound(port, p, *db);
    verify::RoundRecord r = playedRecord(round.seed, 20 + 10 * i);
    ASSERT_EQ(http(port, "PUT", "/v1/rounds/" + round.id + "/record", recordBody(r), p.token).status, 202);
    ids.push_back(round.id);
    records.push_back(text(r));
    scores.push_back(r.score);
  }
  // Shared with the children (forked after this), so the test knows when one hangs.
  void* page = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  // A plain variable would be copied by the fork, and the child's store would stay unseen here.
  auto* hanging = new (page) std::atomic<int>(0);
  // The second and the fourth of five, so good records stand before, between and after the bad
  // ones.
  const std::string crashOn = records[1], hangOn = records[3];
  worker.verifySeconds = 1;  // the hang is cut short after two seconds
  worker.beforeJudging = [&](const std::string& record) {
    if (record == crashOn) {
      rlimit none{0, 0};
      // Keeps the crash from leaving a core file; the limit holds for the calling child alone.
      setrlimit(RLIMIT_CORE, &none);
      raise(SIGSEGV);
    }
    if (record == hangOn) {
      hanging->store(1);
      // pause() returns after a handled signal, so the loop waits again and the child never
      // finishes by itself.
      for (;;) pause();
    }
  };
  // verifyQueued() uses db on this thread, so until the join the test speaks to the service over
  // HTTP only.
  std::thread verifier([&] { verifyQueued(); });
  while (hanging->load() == 0) std::this_thread::yield();
  // The API meanwhile: a new round, a board, its health.
  EXPECT_EQ(http(port, "POST", "/v1/rounds", R"({"category":"com.example.pop"})", p.token).status, 201);
  EXPECT_EQ(http(port, "GET", "/v1/leaderboards/com.example.pop?scope=all").status, 200);
  EXPECT_EQ(http(port, "GET", "/readyz").status, 200);
  verifier.join();
  munmap(page, sizeof(std::atomic<int>));

  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    json s = state(ids[i], p);
    if (i == 1) {
      EXPECT_EQ(s["state"], "rejected");
      EXPECT_EQ(s["reason"], "verifier_crashed");
    } else if (i == 3) {
      EXPECT_EQ(s["state"], "rejected");
      EXPECT_EQ(s["reason"], "verifier_timeout");
    } else {
      EXPECT_EQ(s["state"], "verified") << s.dump();
      EXPECT_EQ(s["score"], scores[i]);
    }
  }
  // The jobs of the crashed and the timed-out record are gone too, so neither is left to be tried
  // again.
  EXPECT_EQ(db->exec("SELECT count(*) FROM jobs").integer(0, 0), 0);
  EXPECT_EQ(db->exec("SELECT count(*) FROM scores").integer(0, 0), 3);
  std::string metrics = http(port, "GET", "/metrics").text;
  for (const char* line : {"popsheet_verifications_total{outcome=\"verified\"} 3",
                           "popsheet_verifications_total{outcome=\"verifier_crashed\"} 1",
                           "popsheet_verifications_total{outcome=\"verifier_timeout\"} 1"}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  }
}

TEST_F(Verification, EightWorkersVerifyEachRoundExactlyOnce) {
  constexpr int kRounds = 80;
  std::vector<TestPlayer> players;
  for (int i = 0; i < 4; ++i) players.push_back(newPlayer(port, "P" + std::to_string(i)));
  std::map<std::string, int> expected;
  for (int i = 0; i < kRounds; ++i) {
    const TestPlayer& p = players[static_cast<std::size_t>(i) % players.size()];
    IssuedRound round = playedRound(port, p, *db);
    verify::RoundRecord r = playedRecord(round.seed, 10 + i % 50);
    ASSERT_EQ(http(port, "PUT", "/v1/rounds/" + round.id + "/record", recordBody(r), p.token).status, 202);
    expected[round.id] = r.score;
  }
  {
    // The workers start only now, with all 80 records queued, so the eight compete for one
    // backlog.
    std::vector<std::unique_ptr<ServerProcess>> workers;
    for (int i = 0; i < 8; ++i) workers.push_back(std::make_unique<ServerProcess>(
        std::vector<std::string>{"worker"}, conninfo, "worker ready"));
    ASSERT_TRUE(waitForEmptyQueue(conninfo));
    for (auto& w : workers) {
      w->signal(SIGTERM);
      int status = w->wait();
      // SIGTERM has to lead to a normal exit with status 0; a worker killed by the signal would
      // fail here.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  Result rows = db->exec("SELECT round_id, score FROM scores");
  ASSERT_EQ(rows.rows(), kRounds);
  for (int i = 0; i < rows.rows(); ++i) EXPECT_EQ(rows.integer(i, 1), expected[rows.text(i, 0)]);
  // A round judged twice could still leave a single row in scores, but it would show in a running
  // count as 81 instead of 80. So each of these sums has to equal the number of rounds sent.
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_all").integer(0, 0), kRounds);
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_day").integer(0, 0), kRounds);
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_quarter").integer(0, 0), kRounds);
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_hour").integer(0, 0), kRounds);
  EXPECT_EQ(db->exec("SELECT sum(n) FROM verification_outcomes").integer(0, 0), kRounds);
  EXPECT_EQ(db->exec("SELECT count(*) FROM rounds WHERE state = 'verified'").integer(0, 0), kRounds);
}

}  // namespace
}  // namespace popsheet::server
