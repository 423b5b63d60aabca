#pragma once
// The boards of a category: every verified round is an entry, ordered by the higher score first,
// then the earlier report (the record's submission), then the round. A scope is a window of report
// times ending now: all time, the last 7 days, or from the player's local midnight. Ranks come from
// the count tables (score_counts_*), summed over at most a few hundred values, plus an exact count
// of the equal scores reported earlier; times are microseconds since 1970 UTC, and `now` is an
// argument, so a test can place a window anywhere.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/Database.h"

namespace popsheet::server {

struct Window {
  std::optional<std::int64_t> start;  // none: all time
  std::int64_t now;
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

// The histograms of recent windows, kept for a short while so that a busy board sums its count
// tables once per window and interval instead of once per request. A rank read from it may miss the
// scores verified in the last interval; an interval of 0 keeps nothing. Shared by threads.
class HistogramCache {
 public:
  explicit HistogramCache(std::int64_t intervalMicros) : _interval(intervalMicros) {}
  std::int64_t interval() const { return _interval; }
  std::optional<Histogram> find(const std::string& key, std::int64_t now);
  void store(const std::string& key, std::int64_t now, const Histogram& histogram);

 private:
  std::int64_t _interval;
  std::mutex _mutex;
  std::map<std::string, std::pair<std::int64_t, Histogram>> _entries;
};

class Leaderboard {
 public:
  // With a CACHE, the window's start is taken to the whole interval, so that requests close in time
  // share one histogram.
  Leaderboard(Connection& db, std::string category, Window window, HistogramCache* cache = nullptr);

  // Entries from rank FIRST (1-based) on, at most LIMIT.
  std::vector<Entry> page(std::int64_t first, int limit);
  // The rank a score reported at REPORTEDAT (PostgreSQL's text form) by round ROUNDID holds.
  std::int64_t rankOf(int score, const std::string& reportedAt, std::int64_t roundId);
  // The player's best entry in the window, with its rank.
  std::optional<Best> best(std::int64_t playerId);

 private:
  const Histogram& histogram();
  std::int64_t above(int score);

  Connection& _db;
  std::string _category;
  Window _window;
  HistogramCache* _cache;
  std::optional<Histogram> _histogram;
};

// Adds a verified score and its counts; run inside the transaction that finishes the round.
void recordScore(Connection& db, std::int64_t roundId, std::int64_t playerId, const std::string& category, int score,
                 const std::string& reportedAt);

// Microseconds since 1970 UTC, now.
std::int64_t nowMicros();

}  // namespace popsheet::server
