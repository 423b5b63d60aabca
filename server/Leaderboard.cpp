#include "server/Leaderboard.h"

#include <chrono>

#include "kit/foundation/Log.h"

namespace popsheet::server {

namespace {

constexpr std::int64_t kQuarter = 900LL * 1000000;
constexpr std::int64_t kHour = 3600LL * 1000000;
constexpr std::int64_t kDay = 86400LL * 1000000;
// A window nobody read for this long is no longer summed again, and is forgotten.
constexpr std::int64_t kUnread = 10LL * 1000000;
constexpr std::size_t kMaxKept = 4096;

std::int64_t floorTo(std::int64_t t, std::int64_t unit) { return (t >= 0 ? t : t - unit + 1) / unit * unit; }
std::int64_t ceilTo(std::int64_t t, std::int64_t unit) { return -floorTo(-t, unit); }

// A time in microseconds as a statement parameter: `'epoch'::timestamptz + $n * interval '1 microsecond'`.
#define MICROS(n) "(timestamptz 'epoch' + $" #n "::bigint * interval '1 microsecond')"

constexpr const char* kRfc3339 = "to_char(s.reported_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')";

std::string bigintArray(const std::vector<std::int64_t>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out + "}";
}

std::vector<Entry> readPage(Connection& db, const std::string& category, const Counts& counts, std::int64_t first,
                            int limit);

}  // namespace

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Counts sumCounts(Connection& db, const std::string& category, std::optional<std::int64_t> from, std::int64_t now) {
  Counts counts;
  counts.start = from;
  counts.at = now;
  Result r = [&] {
    if (!from) return db.exec("SELECT score, n FROM score_counts_all WHERE category = $1", {category});
    // [start, q0) counted exactly from the scores, then quarter hours to the first whole hour, hours
    // to the first midnight, whole days, hours of the last day, quarter hours of the last hour.
    std::int64_t start = *from;
    std::int64_t q0 = ceilTo(start, kQuarter);
    std::int64_t h0 = ceilTo(q0, kHour);
    std::int64_t d0 = ceilTo(h0, kDay);
    std::int64_t nd = floorTo(now, kDay);
    std::int64_t nh = floorTo(now, kHour);
    if (h0 > nh) h0 = d0 = nd = nh = q0;  // within one hour's reach: quarter hours alone
    else if (d0 > nd) d0 = nd = h0;       // no whole day: hours
    return db.exec(
        "SELECT score, sum(n)::bigint FROM ("
        "  SELECT score, count(*) AS n FROM scores WHERE category = $1 AND reported_at >= " MICROS(2)
        "    AND reported_at < " MICROS(3) " GROUP BY score"
        "  UNION ALL SELECT score, sum(n) FROM score_counts_quarter WHERE category = $1"
        "    AND quarter >= " MICROS(3) " AND quarter < " MICROS(4) " GROUP BY score"
        "  UNION ALL SELECT score, sum(n) FROM score_counts_hour WHERE category = $1"
        "    AND hour >= " MICROS(4) " AND hour < " MICROS(5) " GROUP BY score"
        "  UNION ALL SELECT score, sum(n) FROM score_counts_day WHERE category = $1"
        "    AND day >= " MICROS(5) " AND day < " MICROS(6) " GROUP BY score"
        "  UNION ALL SELECT score, sum(n) FROM score_counts_hour WHERE category = $1"
        "    AND hour >= " MICROS(6) " AND hour < " MICROS(7) " GROUP BY score"
        "  UNION ALL SELECT score, sum(n) FROM score_counts_quarter WHERE category = $1"
        "    AND quarter >= " MICROS(7) " GROUP BY score"
        ") parts GROUP BY score",
        {category, std::to_string(start), std::to_string(q0), std::to_string(h0), std::to_string(d0),
         std::to_string(nd), std::to_string(nh)});
  }();
  for (int i = 0; i < r.rows(); ++i) {
    if (std::int64_t n = r.integer(i, 1); n > 0) counts.values[static_cast<int>(r.integer(i, 0))] = n;
  }
  return counts;
}

HistogramCache::~HistogramCache() {
  if (_refresher.joinable()) {
    _refresher.request_stop();
    _refresher.join();
  }
}

std::optional<std::int64_t> HistogramCache::startAt(const Window& window, std::int64_t now) {
  if (!window.start) return std::nullopt;
  if (window.trailing) return now - (window.now - *window.start);
  return window.start;
}

void HistogramCache::refreshInBackground(std::string conninfo) {
  if (_interval <= 0 || _refresher.joinable()) return;
  {
    std::lock_guard lock(_mutex);
    _refreshing = true;
  }
  _refresher = std::jthread([this, conninfo = std::move(conninfo)](std::stop_token stop) { refresh(stop, conninfo); });
}

std::shared_ptr<const Counts> HistogramCache::counts(Connection& db, const std::string& category, const Window& window) {
  std::string key = category + (!window.start      ? " all"
                                : window.trailing ? " last " + std::to_string(window.now - *window.start)
                                                  : " from " + std::to_string(*window.start));
  {
    std::lock_guard lock(_mutex);
    auto it = _kept.find(key);
    if (it != _kept.end()) {
      it->second.lastRead = window.now;
      // The refresher sums a window again once its counts are an interval old; a read takes them up
      // to three intervals old, so that it waits for a sum only when the refresher is behind. (Counts
      // summed after the read's clock was read are younger than the read, not missing.)
      std::int64_t age = window.now - it->second.counts->at;
      if (age < (_refreshing ? 3 : 1) * _interval) return it->second.counts;
    }
  }
  auto fresh = std::make_shared<const Counts>(summed(db, category, window.start, window.now));
  std::lock_guard lock(_mutex);
  if (_kept.size() >= kMaxKept) {
    for (auto it = _kept.begin(); it != _kept.end();) {
      it = window.now - it->second.lastRead >= kUnread ? _kept.erase(it) : std::next(it);
    }
  }
  if (_kept.size() < kMaxKept || _kept.count(key)) _kept[key] = {category, window, fresh, window.now};
  return fresh;
}

Counts HistogramCache::summed(Connection& db, const std::string& category, std::optional<std::int64_t> start,
                              std::int64_t now) {
  Counts counts = sumCounts(db, category, start, now);
  counts.top = readPage(db, category, counts, 1, kTopKept);
  counts.topKept = true;
  return counts;
}

void HistogramCache::refresh(std::stop_token stop, std::string conninfo) {
  Connection db(std::move(conninfo));
  std::int64_t nap = std::max<std::int64_t>(1000, _interval / 4);
  bool failing = false;
  while (!stop.stop_requested()) {
    std::vector<std::pair<std::string, Kept>> due;
    std::int64_t now = nowMicros();
    {
      std::lock_guard lock(_mutex);
      for (auto it = _kept.begin(); it != _kept.end();) {
        if (now - it->second.lastRead >= kUnread) {
          it = _kept.erase(it);
          continue;
        }
        if (now - it->second.counts->at >= _interval) due.emplace_back(it->first, it->second);
        ++it;
      }
    }
    for (auto& [key, kept] : due) {
      if (stop.stop_requested()) break;
      now = nowMicros();
      try {
        auto fresh = std::make_shared<const Counts>(summed(db, kept.category, startAt(kept.window, now), now));
        std::lock_guard lock(_mutex);
        if (auto it = _kept.find(key); it != _kept.end()) it->second.counts = std::move(fresh);
        failing = false;
      } catch (const DatabaseError& e) {
        // The database is away: the reads sum for themselves until it is back (said once).
        if (!failing) kit::foundation::log(std::string("popsheet-server: cannot sum a board's counts: ") + e.what());
        failing = true;
        break;
      }
    }
    std::unique_lock lock(_mutex);
    _wake.wait_for(lock, stop, std::chrono::microseconds(nap), [] { return false; });
  }
}

Leaderboard::Leaderboard(Connection& db, std::string category, Window window, HistogramCache* cache)
    : _db(db), _category(std::move(category)), _window(window), _cache(cache && cache->interval() > 0 ? cache : nullptr) {
  // Local midnights lie on quarter hours in every zone: a fixed start taken to its quarter hour keeps
  // the windows a cache holds to a few hundred per category, whatever the clients send.
  if (_cache && _window.start && !_window.trailing) _window.start = floorTo(*_window.start, kQuarter);
}

const Counts& Leaderboard::counts() {
  if (!_counts) {
    _counts = _cache ? _cache->counts(_db, _category, _window)
                     : std::make_shared<const Counts>(sumCounts(_db, _category, _window.start, _window.now));
  }
  return *_counts;
}

std::int64_t Leaderboard::above(int score) {
  std::int64_t n = 0;
  for (const auto& [value, count] : counts().values) {
    if (value <= score) break;
    n += count;
  }
  return n;
}

std::vector<std::int64_t> Leaderboard::ranksOf(std::vector<Leaderboard>& boards, int score,
                                               const std::string& reportedAt, std::int64_t roundId) {
  std::vector<std::int64_t> ranks;
  if (boards.empty()) return ranks;
  std::vector<std::int64_t> starts;
  for (auto& b : boards) starts.push_back(b.counts().start.value_or(0));
  // The equal scores reported earlier in each window: whole UTC days from the day counts, the
  // partial days at either end counted exactly (at most a day of one value's entries each).
  Result ties = boards.front()._db.exec(
      "WITH t AS (SELECT $4::timestamptz AS at, date_bin('1 day', $4::timestamptz, timestamptz 'epoch') AS last_day)"
      " SELECT CASE WHEN b.first_day < t.last_day THEN"
      "   (SELECT count(*) FROM scores WHERE category = $1 AND score = $2 AND reported_at >= b.start_at"
      "      AND reported_at < b.first_day)"
      "   + coalesce((SELECT sum(n) FROM score_counts_day WHERE category = $1 AND score = $2"
      "      AND day >= b.first_day AND day < t.last_day), 0)"
      "   + (SELECT count(*) FROM scores WHERE category = $1 AND score = $2 AND reported_at >= t.last_day"
      "      AND (reported_at, round_id) < (t.at, $5::bigint))"
      " ELSE (SELECT count(*) FROM scores WHERE category = $1 AND score = $2 AND reported_at >= b.start_at"
      "      AND (reported_at, round_id) < (t.at, $5::bigint)) END"
      " FROM t, unnest($3::bigint[]) WITH ORDINALITY AS w(start, i),"
      "  LATERAL (SELECT timestamptz 'epoch' + w.start * interval '1 microsecond' AS start_at,"
      "                  date_bin('1 day', timestamptz 'epoch' + w.start * interval '1 microsecond'"
      "                           + interval '1 day' - interval '1 microsecond', timestamptz 'epoch') AS first_day) b"
      " ORDER BY w.i",
      {boards.front()._category, std::to_string(score), bigintArray(starts), reportedAt, std::to_string(roundId)});
  for (std::size_t i = 0; i < boards.size(); ++i) {
    ranks.push_back(1 + boards[i].above(score) + ties.integer(static_cast<int>(i), 0));
  }
  return ranks;
}

std::int64_t Leaderboard::rankOf(int score, const std::string& reportedAt, std::int64_t roundId) {
  std::vector<Leaderboard> one{*this};
  std::int64_t rank = ranksOf(one, score, reportedAt, roundId).front();
  _counts = one.front()._counts;
  return rank;
}

namespace {

// Entries FIRST (1-based) to FIRST + LIMIT - 1 of the window COUNTS were summed for.
std::vector<Entry> readPage(Connection& db, const std::string& category, const Counts& counts, std::int64_t first,
                            int limit) {
  std::vector<Entry> entries;
  if (first < 1 || limit < 1) return entries;
  // The value holding rank FIRST, and how far into that value's entries it lies.
  std::int64_t before = 0;
  std::optional<int> value;
  for (const auto& [v, count] : counts.values) {
    if (first <= before + count) {
      value = v;
      break;
    }
    before += count;
  }
  if (!value) return entries;
  std::string start = std::to_string(counts.start.value_or(0));
  // The offset runs over the index alone (an index-only scan of the round ids, within one value's
  // entries); the page's own rows and their names join after it.
  Result r = db.exec(std::string("SELECT s.round_id, s.player_id, p.alias, s.score, ") + kRfc3339 +
                         " FROM (SELECT round_id FROM scores"
                         "       WHERE category = $1 AND score <= $2 AND reported_at >= " MICROS(3) +
                         "       ORDER BY score DESC, reported_at, round_id OFFSET $4 LIMIT $5) o"
                         " JOIN scores s ON s.round_id = o.round_id JOIN players p ON p.id = s.player_id"
                         " ORDER BY s.score DESC, s.reported_at, s.round_id",
                     {category, std::to_string(*value), start, std::to_string(first - 1 - before),
                      std::to_string(limit)});
  for (int i = 0; i < r.rows(); ++i) {
    entries.push_back({first + i, r.integer(i, 0), r.integer(i, 1), r.text(i, 2), static_cast<int>(r.integer(i, 3)),
                       r.text(i, 4)});
  }
  return entries;
}

}  // namespace

std::vector<Entry> Leaderboard::page(std::int64_t first, int limit) {
  const Counts& c = counts();
  if (first < 1 || limit < 1) return {};
  auto kept = static_cast<std::int64_t>(c.top.size());
  // From the kept top when it holds the whole page, or the whole board.
  if (c.topKept && (first - 1 + limit <= kept || kept < kTopKept)) {
    if (first > kept) return {};
    return {c.top.begin() + (first - 1), c.top.begin() + std::min(kept, first - 1 + limit)};
  }
  return readPage(_db, _category, c, first, limit);
}

std::optional<Best> Leaderboard::best(std::int64_t playerId) {
  std::string start = std::to_string(counts().start.value_or(0));
  Result r = _db.exec(
      "SELECT score, reported_at::text, round_id FROM scores WHERE player_id = $1 AND category = $2"
      " AND reported_at >= " MICROS(3) " ORDER BY score DESC, reported_at, round_id LIMIT 1",
      {std::to_string(playerId), _category, start});
  if (r.rows() == 0) return std::nullopt;
  int score = static_cast<int>(r.integer(0, 0));
  return Best{rankOf(score, r.text(0, 1), r.integer(0, 2)), score};
}

// Each table's rows are locked in the order of their keys (the GROUP BY's ORDER BY), so that
// statements adding counts at once wait for each other instead of deadlocking.
const char* const kCountNewScores =
    " a AS (INSERT INTO score_counts_all SELECT category, score, count(*) FROM s GROUP BY 1, 2 ORDER BY 1, 2"
    "       ON CONFLICT (category, score) DO UPDATE SET n = score_counts_all.n + EXCLUDED.n),"
    " d AS (INSERT INTO score_counts_day"
    "       SELECT category, date_bin('1 day', reported_at, timestamptz 'epoch'), score, count(*) FROM s"
    "       GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"
    "       ON CONFLICT (category, day, score) DO UPDATE SET n = score_counts_day.n + EXCLUDED.n),"
    " h AS (INSERT INTO score_counts_hour"
    "       SELECT category, date_bin('1 hour', reported_at, timestamptz 'epoch'), score, count(*) FROM s"
    "       GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"
    "       ON CONFLICT (category, hour, score) DO UPDATE SET n = score_counts_hour.n + EXCLUDED.n),"
    " q AS (INSERT INTO score_counts_quarter"
    "       SELECT category, date_bin('15 minutes', reported_at, timestamptz 'epoch'), score, count(*) FROM s"
    "       GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"
    "       ON CONFLICT (category, quarter, score) DO UPDATE SET n = score_counts_quarter.n + EXCLUDED.n)";

void recordScore(Connection& db, std::int64_t roundId, std::int64_t playerId, const std::string& category, int score,
                 const std::string& reportedAt) {
  db.exec(std::string("WITH s AS (INSERT INTO scores (round_id, player_id, category, score, reported_at)"
                      "           VALUES ($1, $2, $3, $4, $5::timestamptz) RETURNING category, score, reported_at),") +
              kCountNewScores + " SELECT 1",
          {std::to_string(roundId), std::to_string(playerId), category, std::to_string(score), reportedAt});
}

Pruned pruneCounts(Connection& db, std::int64_t now) {
  std::string cutoff = std::to_string(floorTo(now - 8 * kDay, kDay));
  // For each table, the category whose counts begin earliest (its first time found on the primary
  // key), and that category's first UTC day of them, if it is older than the cutoff: a range of
  // the key, at most a day of one category's values (24 or 96 rows a value), however much is old.
  // (Only the look-up of the first time steps over the index entries of the day deleted before,
  // until a vacuum clears them.)
  // One table's two steps, named NAME: its categories' first times (materialized, so that each is
  // looked up once), then the oldest one's day deleted, up to the cutoff.
  auto oneDay = [](const std::string& name, const std::string& table, const std::string& column) {
    return " " + name + "f AS MATERIALIZED (SELECT c.category, (SELECT min(" + column + ") FROM " + table +
           " t WHERE t.category = c.category) AS first FROM c), " + name + " AS (DELETE FROM " + table +
           " t USING (SELECT * FROM " + name + "f WHERE first < " MICROS(1) " ORDER BY first LIMIT 1) o"
           " WHERE t.category = o.category AND t." + column + " >= o.first AND t." + column +
           " < least(date_bin('1 day', o.first, timestamptz 'epoch') + interval '1 day', " MICROS(1) ")"
           " RETURNING 1)";
  };
  Result r = db.exec("WITH c AS (SELECT DISTINCT category FROM score_counts_all)," +
                         oneDay("h", "score_counts_hour", "hour") + "," + oneDay("q", "score_counts_quarter", "quarter") +
                         " SELECT (SELECT count(*) FROM h), (SELECT count(*) FROM q)",
                     {cutoff});
  std::int64_t rows = r.integer(0, 0) + r.integer(0, 1);
  return {rows, rows > 0};
}

}  // namespace popsheet::server
