#pragma once
// The boards of a category: every verified round is an entry, ordered by the higher score first,
// then the earlier report (the record's submission), then the round. A scope is a window of report
// times ending now: all time, the last 7 days, or from the player's local midnight. Ranks come from
// the count tables (score_counts_*), summed over at most a few hundred values, plus an exact count
// of the equal scores reported earlier; times are microseconds since 1970 UTC, and `now` is an
// argument, so a test can place a window anywhere.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/Database.h"

namespace popsheet::server {

struct Window {
  std::optional<std::int64_t> start;  // none: all time
  std::int64_t now;
  bool trailing = false;  // the start moves with now (the last 7 days), rather than a fixed instant (today)
};

struct Entry {
  std::int64_t rank;
  std::int64_t roundId;
  std::int64_t playerId;
  std::string alias;
  int score;
  std::string reportedAt;  // RFC 3339 UTC
};

struct Best {
  std::int64_t rank = 0;
  int score = 0;
};

using Histogram = std::map<int, std::int64_t, std::greater<int>>;  // score -> entries, best first

// A window's value counts as they were summed at one instant: the entries reported from START (none:
// all time) up to AT. A cache keeps the window's first entries with them (`top`, at most kTopKept),
// so that the top of a board, the page most read, is answered without a statement.
struct Counts {
  std::optional<std::int64_t> start;
  std::int64_t at = 0;
  Histogram values;
  bool topKept = false;
  std::vector<Entry> top;
};
constexpr int kTopKept = 100;

// Sums the count tables for CATEGORY's entries from START (none: all time) up to NOW.
Counts sumCounts(Connection& db, const std::string& category, std::optional<std::int64_t> start, std::int64_t now);

// The value counts of the windows that boards read, kept for an interval so that a busy board sums
// its count tables once per window and interval instead of once per request. With a refresher (a
// thread of its own, on its own connection) the windows read lately are summed again each interval
// before they go stale, and a read never waits for a sum but the first of its window; a rank then may
// miss the scores verified in the last interval or two, and the top a new name for as long. An interval of 0 keeps nothing. Shared by
// threads.
class HistogramCache {
 public:
  explicit HistogramCache(std::int64_t intervalMicros) : _interval(intervalMicros) {}
  ~HistogramCache();
  std::int64_t interval() const { return _interval; }

  // Starts the refresher on a connection to CONNINFO.
  void refreshInBackground(std::string conninfo);

  // WINDOW's counts for CATEGORY: kept ones when fresh enough, or summed now on DB and kept.
  std::shared_ptr<const Counts> counts(Connection& db, const std::string& category, const Window& window);

 private:
  struct Kept {
    std::string category;
    Window window;  // its start, or for a trailing one its length, as first asked for
    std::shared_ptr<const Counts> counts;
    std::int64_t lastRead = 0;
  };
  static std::optional<std::int64_t> startAt(const Window& window, std::int64_t now);
  static Counts summed(Connection& db, const std::string& category, std::optional<std::int64_t> start,
                       std::int64_t now);
  void refresh(std::stop_token stop, std::string conninfo);

  std::int64_t _interval;
  std::mutex _mutex;
  std::condition_variable_any _wake;
  std::map<std::string, Kept> _kept;
  bool _refreshing = false;
  std::jthread _refresher;
};

class Leaderboard {
 public:
  // With a CACHE, the window's counts may come from it (a little earlier than the window's now), and
  // the board's pages and ranks then use the start the counts were summed from, so they agree.
  Leaderboard(Connection& db, std::string category, Window window, HistogramCache* cache = nullptr);

  // Entries from rank FIRST (1-based) on, at most LIMIT.
  std::vector<Entry> page(std::int64_t first, int limit);
  // The rank a score reported at REPORTEDAT (PostgreSQL's text form) by round ROUNDID holds.
  std::int64_t rankOf(int score, const std::string& reportedAt, std::int64_t roundId);
  // The player's best entry in the window, with its rank.
  std::optional<Best> best(std::int64_t playerId);

  // The ranks one entry holds on several boards of one category (its scopes), in one statement.
  static std::vector<std::int64_t> ranksOf(std::vector<Leaderboard>& boards, int score, const std::string& reportedAt,
                                           std::int64_t roundId);

 private:
  const Counts& counts();
  std::int64_t above(int score);

  Connection& _db;
  std::string _category;
  Window _window;
  HistogramCache* _cache;
  std::shared_ptr<const Counts> _counts;
};

// The statement's part that adds entries to the count tables: common table expressions that read
// the new entries' (category, score, reported_at) from a CTE named `s` defined before them, and
// insert or add to their counts in all, per day, per hour, per quarter hour. Both the one score of
// recordScore and a worker's batch use it, so the counts are kept by one rule.
extern const char* const kCountNewScores;

// Adds a verified score and its counts; run inside the transaction that finishes the round.
void recordScore(Connection& db, std::int64_t roundId, std::int64_t playerId, const std::string& category, int score,
                 const std::string& reportedAt);

// Deletes the hour and quarter-hour counts that no window reads any more (older than eight days: the
// last 7 days start at most a day before their first whole day, and today starts at most 50 hours
// back), one UTC day of one category of each table at a time, oldest first, so that a database that
// was never pruned is caught up in short statements between other work rather than one long one.
// The day and all-time counts stay.
struct Pruned {
  std::int64_t rows = 0;  // deleted
  bool more = false;      // something was deleted, and older days may be left: call again
};
Pruned pruneCounts(Connection& db, std::int64_t now);

// Microseconds since 1970 UTC, now.
std::int64_t nowMicros();

}  // namespace popsheet::server
