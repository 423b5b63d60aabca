// The service through kills and restarts: kill -9 of the API while records arrive and of a worker
// while it verifies, and PostgreSQL restarted under load. No accepted record may be lost, none may
// count twice, and the service must answer again by itself. Clients retry as a game's outbox does:
// the same record again until it is answered 202 or 200.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/Worker.h"
#include "tests/server/ServerHarness.h"
#include "verify/RoundVerifier.h"

namespace popsheet::server {
namespace {

using namespace testing;

struct Submission {
  TestPlayer player;
  IssuedRound round;
  std::string body;
  std::string digest;
};

class Faults : public ServiceTest {
 protected:
  // KROUNDS played rounds of four players, issued but not yet sent.
  std::vector<Submission> prepare(int rounds) {
    std::vector<TestPlayer> players;
    for (int i = 0; i < 4; ++i) players.push_back(newPlayer(port, "P" + std::to_string(i)));
    std::vector<Submission> out;
    for (int i = 0; i < rounds; ++i) {
      Submission s;
      s.player = players[static_cast<std::size_t>(i) % players.size()];
      s.round = playedRound(port, s.player, *db);
      std::string record = text(playedRecord(s.round.seed, 10 + i % 40));
      s.body = nlohmann::json{{"record", record}}.dump();
      s.digest = verify::recordDigest(record);
      out.push_back(std::move(s));
    }
    return out;
  }

  // Sends every submission from four threads, each until answered 202 or 200 (at most a bounded
  // number of tries); calls DISRUPT once ten have been accepted, while the rest are on their way.
  void sendAll(const std::vector<Submission>& all, const std::function<void()>& disrupt) {
    std::atomic<int> accepted{0};
    std::atomic<unsigned short> currentPort{port};
    std::mutex mutex;
    std::condition_variable tenAccepted;
    std::vector<std::thread> clients;
    std::atomic<int> unanswered{0};
    for (int t = 0; t < 4; ++t) {
      clients.emplace_back([&, t] {
        for (std::size_t i = static_cast<std::size_t>(t); i < all.size(); i += 4) {
          const Submission& s = all[i];
          bool done = false;
          for (int attempt = 0; attempt < 100000 && !done; ++attempt) {
            HttpAnswer a = http(currentPort, "PUT", "/v1/rounds/" + s.round.id + "/record", s.body, s.player.token);
            done = a.status == 202 || a.status == 200;
            if (!done && a.status != 0 && a.status != 503) {
              ADD_FAILURE() << "round " << s.round.id << ": " << a.status << " " << a.text;
              break;
            }
          }
          if (!done) ++unanswered;
          if (++accepted == 10) tenAccepted.notify_all();
        }
      });
    }
    {
      std::unique_lock lock(mutex);
      tenAccepted.wait(lock, [&] { return accepted >= 10; });
    }
    disrupt();
    currentPort = port;
    for (auto& c : clients) c.join();
    EXPECT_EQ(unanswered, 0);
  }

  // Every submission has its one record, byte for byte, and once verified, its one score.
  void expectEachRecordedOnce(const std::vector<Submission>& all) {
    Result records = db->exec("SELECT round_id, digest FROM records");
    ASSERT_EQ(records.rows(), static_cast<int>(all.size()));
    std::map<std::string, std::string> digests;
    for (int i = 0; i < records.rows(); ++i) digests[records.text(i, 0)] = records.text(i, 1);
    for (const auto& s : all) EXPECT_EQ(digests[s.round.id], s.digest) << s.round.id;
  }
  void expectEachRankedOnce(const std::vector<Submission>& all) {
    const auto n = static_cast<std::int64_t>(all.size());
    EXPECT_EQ(db->exec("SELECT count(*) FROM jobs").integer(0, 0), 0);
    EXPECT_EQ(db->exec("SELECT count(*) FROM scores").integer(0, 0), n);
    EXPECT_EQ(db->exec("SELECT count(*) FROM rounds WHERE state = 'verified'").integer(0, 0), n);
    EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_all").integer(0, 0), n);
    EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_quarter").integer(0, 0), n);
    EXPECT_EQ(db->exec("SELECT sum(n) FROM verification_outcomes").integer(0, 0), n);
  }
};

TEST_F(Faults, TheApiKilledWhileRecordsArrive) {
  auto all = prepare(60);
  sendAll(all, [&] {
    api->signal(SIGKILL);
    api->wait();
    api = startApi(conninfo);
    port = api->port();
  });
  expectEachRecordedOnce(all);
  WorkerOptions options;
  options.conninfo = conninfo;
  while (runJobs(*db, options)) {
  }
  expectEachRankedOnce(all);
}

TEST_F(Faults, AWorkerKilledWhileItVerifies) {
  auto all = prepare(40);
  sendAll(all, [] {});
  // One job as a worker that died holding it leaves it: leased, its lease about to run out.
  db->exec("UPDATE jobs SET lease_token = 1, lease_until = now() + interval '1 second', attempts = 1"
           " WHERE round_id = (SELECT min(round_id) FROM jobs)");
  {
    Connection listener(conninfo);
    listener.exec("LISTEN popsheet_done");
    ServerProcess doomed({"worker", "--lease", "2"}, conninfo, "worker ready");
    ASSERT_TRUE(listener.waitForNotification(60000));  // it has finished one and is at the next
    doomed.signal(SIGKILL);
    doomed.wait();
  }
  ServerProcess survivor({"worker", "--lease", "2"}, conninfo, "worker ready");
  ASSERT_TRUE(waitForEmptyQueue(conninfo));
  expectEachRankedOnce(all);
}

TEST_F(Faults, PostgresRestartedUnderLoad) {
  auto all = prepare(60);
  ServerProcess worker({"worker", "--lease", "3"}, conninfo, "worker ready");
  sendAll(all, [&] {
    cluster().stop("fast");
    cluster().start();
    db->healthy();  // the test's own connection was cut too: this finds that out and connects again
  });
  expectEachRecordedOnce(all);
  ASSERT_TRUE(waitForEmptyQueue(conninfo));
  expectEachRankedOnce(all);
  EXPECT_EQ(http(port, "GET", "/readyz").status, 200);
}

}  // namespace
}  // namespace popsheet::server
