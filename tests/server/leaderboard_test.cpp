// The boards' order, ranks, scopes and pages, on the real schema in a throwaway cluster, with `now`
// and every report time chosen by the test.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

#include "server/Leaderboard.h"
#include "tests/server/ServerHarness.h"

namespace popsheet::server {
namespace {

using testing::freshDatabase;

constexpr std::int64_t kSecond = 1000000;

std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<std::int64_t>(timegm(&tm)) * kSecond;
}

// PostgreSQL's text for a time in microseconds.
std::string pgTime(std::int64_t micros) {
  std::time_t secs = static_cast<std::time_t>(micros / kSecond);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  char frac[16];
  std::snprintf(frac, sizeof frac, ".%06lld+00", static_cast<long long>(micros % kSecond));
  return std::string(buffer) + frac;
}

class Boards : public ::testing::Test {
 protected:
  void SetUp() override {
    conninfo = freshDatabase();
    db = std::make_unique<Connection>(conninfo);
    for (int i = 1; i <= 4; ++i) {
      db->exec("INSERT INTO players (token_hash, alias) VALUES ($1::bytea, $2)",
               {"\\x0" + std::to_string(i), "player" + std::to_string(i)});
    }
  }
  // A verified round of PLAYER with SCORE reported at AT; returns its id.
  std::int64_t add(int player, int score, std::int64_t at, const std::string& category = "com.example.pop") {
    Result r = db->exec(
        "INSERT INTO rounds (player_id, category, seed, rules_version, expires_at, state, score)"
        " VALUES ($1, $2, 1, 'r', now(), 'verified', $3) RETURNING id",
        {std::to_string(player), category, std::to_string(score)});
    std::int64_t id = r.integer(0, 0);
    recordScore(*db, id, player, category, score, pgTime(at));
    return id;
  }
  std::string conninfo;
  std::unique_ptr<Connection> db;
};

// Berlin's clocks go forward on 2026-03-29: that day's local midnight is 23:00 UTC the day before,
// the next day's is 22:00 UTC. "now" is off the quarter hours, so the week starts inside one.
TEST_F(Boards, ScopesTiesAndADaylightSavingMidnight) {
  const std::int64_t now = utc(2026, 3, 29, 10, 7, 30);
  struct Score {
    const char* label;
    int player, score;
    std::int64_t at;
  };
  const std::vector<Score> scores = {
      {"E", 1, 120, utc(2026, 3, 22, 10, 7, 29)},     // a second too old for the week
      {"F", 2, 110, utc(2026, 3, 22, 10, 7, 30)},     // the week's first instant
      {"A", 3, 100, utc(2026, 3, 28, 22, 59, 59)},    // the last second before Berlin's midnight
      {"C", 1, 90, utc(2026, 3, 29, 0, 30, 0)},       // after B with the same score
      {"B", 2, 90, utc(2026, 3, 28, 23, 0, 0)},       // Berlin's midnight itself
      {"D", 4, 80, utc(2026, 3, 29, 10, 7, 29)},      // inside the current quarter hour
      {"G", 3, 70, utc(2026, 3, 23, 23, 59, 59)},
  };
  std::map<std::int64_t, std::string> labelOf;
  for (const auto& s : scores) labelOf[add(s.player, s.score, s.at)] = s.label;

  struct Case {
    const char* name;
    std::optional<std::int64_t> start;
    std::string order;  // labels by rank
  };
  const std::vector<Case> cases = {
      {"all time", std::nullopt, "EFABCDG"},
      {"last 7 days", now - 7 * 24 * 3600 * kSecond, "FABCDG"},
      {"today in Berlin (spring forward)", utc(2026, 3, 28, 23, 0, 0), "BCD"},
      {"today in UTC", utc(2026, 3, 29, 0, 0, 0), "CD"},
      {"today in New York (UTC-4 since March 8)", utc(2026, 3, 29, 4, 0, 0), "D"},
      {"today in Kathmandu (UTC+5:45)", utc(2026, 3, 28, 18, 15, 0), "ABCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Leaderboard board(*db, "com.example.pop", {c.start, now});
    std::string order;
    for (const auto& e : board.page(1, 100)) {
      order += labelOf[e.roundId];
      EXPECT_EQ(e.rank, static_cast<std::int64_t>(order.size()));
    }
    EXPECT_EQ(order, c.order);
  }
}

// Every page, from any position and of any size, and every rank agree with one sort of the scores,
// in every scope: many ties, reports spread over ten days across day and quarter-hour edges.
TEST_F(Boards, PagesAndRanksAgreeWithTheFullOrderInEveryScope) {
  const std::int64_t now = utc(2026, 11, 1, 13, 52, 11);
  std::mt19937 random(7);
  struct Row {
    std::int64_t round;
    int player, score;
    std::int64_t at;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 90; ++i) {
    int player = 1 + static_cast<int>(random() % 4);
    int score = static_cast<int>(random() % 12) * 5;  // few values: ties everywhere
    std::int64_t at = now - static_cast<std::int64_t>(random() % (10LL * 24 * 3600)) * kSecond;
    if (i % 9 == 0 && !rows.empty()) at = rows.back().at;  // same time, same score: the round decides
    if (i % 9 == 0 && !rows.empty()) score = rows.back().score;
    rows.push_back({add(player, score, at), player, score, at});
  }
  add(1, 500, now, "com.example.other");  // another category never shows

  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> scopes = {
      {"all", std::nullopt},
      {"week", now - 7 * 24 * 3600 * kSecond},
      {"today from 23:15 UTC", utc(2026, 10, 31, 23, 15, 0)},
      {"today from 05:30 UTC", utc(2026, 11, 1, 5, 30, 0)},
  };
  for (const auto& [name, start] : scopes) {
    SCOPED_TRACE(name);
    std::vector<Row> expected;
    for (const auto& r : rows) {
      if (!start || r.at >= *start) expected.push_back(r);
    }
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
      return std::tie(b.score, a.at, a.round) < std::tie(a.score, b.at, b.round);
    });
    Leaderboard board(*db, "com.example.pop", {start, now});
    for (int limit : {1, 7, 100}) {
      for (std::size_t first = 1; first <= expected.size() + 1; ++first) {
        auto page = board.page(static_cast<std::int64_t>(first), limit);
        std::size_t want = std::min<std::size_t>(limit, expected.size() + 1 - first);
        ASSERT_EQ(page.size(), want) << "first " << first << " limit " << limit;
        for (std::size_t i = 0; i < page.size(); ++i) {
          ASSERT_EQ(page[i].roundId, expected[first - 1 + i].round) << "first " << first << " limit " << limit;
          ASSERT_EQ(page[i].rank, static_cast<std::int64_t>(first + i));
        }
      }
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(board.rankOf(expected[i].score, pgTime(expected[i].at), expected[i].round),
                static_cast<std::int64_t>(i + 1));
    }
    for (int player = 1; player <= 4; ++player) {
      auto mine = std::find_if(expected.begin(), expected.end(), [&](const Row& r) { return r.player == player; });
      auto best = board.best(player);
      ASSERT_EQ(best.has_value(), mine != expected.end());
      if (best) {
        EXPECT_EQ(best->score, mine->score);
        EXPECT_EQ(best->rank, mine - expected.begin() + 1);
      }
    }
  }
}

// Hour and quarter-hour counts older than any window reads are pruned; every board and rank stays
// what it was, and the day and all-time counts stay whole.
TEST_F(Boards, PruningLeavesEveryBoardAsItWas) {
  const std::int64_t now = utc(2026, 11, 1, 13, 52, 11);
  constexpr std::int64_t kHourUs = 3600 * kSecond;
  std::mt19937 random(11);
  int added = 0;
  // Scores from 30 days back to now, thickest around the week's start and today.
  for (std::int64_t age : {720 * kHourUs, 500 * kHourUs, 300 * kHourUs, 250 * kHourUs, 200 * kHourUs, 193 * kHourUs, 169 * kHourUs, 168 * kHourUs + 60 * kSecond,
                           168 * kHourUs - 60 * kSecond, 167 * kHourUs, 60 * kHourUs, 50 * kHourUs, 49 * kHourUs,
                           14 * kHourUs, kHourUs, 60 * kSecond}) {
    for (int i = 0; i < 4; ++i, ++added) add(1 + i, static_cast<int>(random() % 5) * 10, now - age - i * kSecond);
  }
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> scopes = {
      {"all", std::nullopt},
      {"week", now - 7 * 24 * kHourUs},
      {"today from UTC midnight", utc(2026, 11, 1, 0, 0, 0)},
      {"today from a midnight 50 hours back", utc(2026, 10, 30, 11, 45, 0)},
  };
  auto boards = [&] {
    std::vector<std::string> shown;
    for (const auto& [name, start] : scopes) {
      Leaderboard board(*db, "com.example.pop", {start, now});
      std::string text = name;
      for (const auto& e : board.page(1, 100)) {
        text += " " + std::to_string(e.roundId) + "@" + std::to_string(e.rank);
        EXPECT_EQ(board.rankOf(e.score, db->exec("SELECT reported_at::text FROM scores WHERE round_id = $1",
                                                 {std::to_string(e.roundId)}).text(0, 0), e.roundId), e.rank);
      }
      shown.push_back(text);
    }
    return shown;
  };
  const std::vector<std::string> before = boards();
  // A day at a time: the old scores lie on four UTC days, so four calls delete and say that more
  // may be left, and the fifth finds nothing.
  std::vector<std::int64_t> deleted;
  for (Pruned p; deleted.empty() || p.more;) {
    p = pruneCounts(*db, now);
    deleted.push_back(p.rows);
    ASSERT_LT(deleted.size(), 20u) << "pruning never ends";
  }
  ASSERT_EQ(deleted.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_GT(deleted[i], 0) << i;
  EXPECT_EQ(boards(), before);
  // Nothing older than eight days is left in the hour and quarter-hour counts, and the rest is.
  std::string cutoff = pgTime(utc(2026, 10, 24, 0, 0, 0));
  for (const char* table : {"score_counts_hour", "score_counts_quarter"}) {
    SCOPED_TRACE(table);
    std::string column = std::string(table) == "score_counts_hour" ? "hour" : "quarter";
    EXPECT_EQ(db->exec(std::string("SELECT count(*) FROM ") + table + " WHERE " + column + " < $1::timestamptz",
                       {cutoff}).integer(0, 0), 0);
    EXPECT_EQ(db->exec(std::string("SELECT sum(n) FROM ") + table).integer(0, 0),
              db->exec("SELECT count(*) FROM scores WHERE reported_at >= $1::timestamptz", {cutoff}).integer(0, 0));
  }
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_day").integer(0, 0), added);
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_all").integer(0, 0), added);
  Pruned again = pruneCounts(*db, now);
  EXPECT_EQ(again.rows, 0);
  EXPECT_FALSE(again.more);
}

// A worker catches up with a backlog of old counts over many days by itself, a day a statement
// between its (here empty) rounds of jobs, and keeps the counts a window reads.
TEST_F(Boards, AWorkerPrunesABacklogOfOldCountsToTheEnd) {
  db->exec("INSERT INTO score_counts_hour SELECT 'com.example.pop', timestamptz '2020-01-01' + g * interval '1 hour',"
           " 10, 1 FROM generate_series(1, 240) g");
  db->exec("INSERT INTO score_counts_quarter SELECT 'com.example.pop',"
           " timestamptz '2020-01-01' + g * interval '15 minutes', 10, 1 FROM generate_series(1, 960) g");
  add(1, 20, nowMicros() - 3600 * kSecond);
  auto old = [&] {
    return db->exec("SELECT (SELECT count(*) FROM score_counts_hour WHERE hour < now() - interval '8 days')"
                    " + (SELECT count(*) FROM score_counts_quarter WHERE quarter < now() - interval '8 days')")
        .integer(0, 0);
  };
  ASSERT_EQ(old(), 1200);
  testing::ServerProcess worker({"worker"}, conninfo, "worker ready");
  Connection watch(conninfo);
  watch.exec("LISTEN popsheet_done");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (old() > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << old() << " old count rows left";
    watch.waitForNotification(200);  // nothing is sent: a pause between looks
  }
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_hour").integer(0, 0), 1);
  EXPECT_EQ(db->exec("SELECT sum(n) FROM score_counts_quarter").integer(0, 0), 1);
  worker.signal(SIGTERM);
  int status = worker.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// With a refresher, a window's counts are summed again in the background: after the first read
// of a window no read sums for itself (these reads' connection reaches no database), and a new
// score shows in the counts within an interval or two, in a trailing window moved along with now.
TEST_F(Boards, TheRefresherSumsTheWindowsAgainSoNoReadWaits) {
  const std::string category = "com.example.pop";
  constexpr std::int64_t kWeek = 7LL * 24 * 3600 * kSecond;
  const std::int64_t start = nowMicros();
  add(1, 50, start - 3600 * kSecond);
  HistogramCache cache(1000 * 1000);
  cache.refreshInBackground(conninfo);
  EXPECT_EQ(cache.counts(*db, category, {start - kWeek, start, true})->values, Histogram({{50, 1}}));
  EXPECT_EQ(cache.counts(*db, category, {std::nullopt, start})->values, Histogram({{50, 1}}));
  add(2, 70, nowMicros() - kSecond);
  Connection nowhere("host=/nonexistent/popsheet dbname=nowhere connect_timeout=1");
  for (;;) {
    std::int64_t now = nowMicros();
    auto week = cache.counts(nowhere, category, {now - kWeek, now, true});
    auto all = cache.counts(nowhere, category, {std::nullopt, now});
    if (week->values.size() == 2 && all->values.size() == 2) {
      EXPECT_EQ(week->values, Histogram({{70, 1}, {50, 1}}));
      EXPECT_GT(week->at, start);
      EXPECT_EQ(week->start, week->at - kWeek);
      // The top came with the counts, and a board's first page is read from it.
      ASSERT_EQ(week->top.size(), 2u);
      EXPECT_EQ(week->top[0].score, 70);
      EXPECT_EQ(week->top[1].rank, 2);
      auto page = Leaderboard(nowhere, category, {now - kWeek, now, true}, &cache).page(2, 25);
      ASSERT_EQ(page.size(), 1u);
      EXPECT_EQ(page[0].score, 50);
      break;
    }
    ASSERT_LT(now - start, 60 * kSecond) << "the refresher never summed the new score";
    std::this_thread::yield();
  }
}

}  // namespace
}  // namespace popsheet::server
