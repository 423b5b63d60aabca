#include "server/Leaderboard.h"

#include <chrono>

namespace popsheet::server {

namespace {

constexpr std::int64_t kQuarter = 900LL * 1000000;
constexpr std::int64_t kHour = 3600LL * 1000000;
constexpr std::int64_t kDay = 86400LL * 1000000;

std::int64_t floorTo(std::int64_t t, std::int64_t unit) { return (t >= 0 ? t : t - unit + 1) / unit * unit; }
std::int64_t ceilTo(std::int64_t t, std::int64_t unit) { return -floorTo(-t, unit); }

// A time in microseconds as a statement parameter: `'epoch'::timestamptz + $n * interval '1 microsecond'`.
#define MICROS(n) "(timestamptz 'epoch' + $" #n "::bigint * interval '1 microsecond')"

constexpr const char* kRfc3339 = "to_char(s.reported_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')";

}  // namespace

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::optional<Histogram> HistogramCache::find(const std::string& key, std::int64_t now) {
  std::lock_guard lock(_mutex);
  auto it = _entries.find(key);
  if (it == _entries.end() || now - it->second.first >= _interval) return std::nullopt;
  return it->second.second;
}

void HistogramCache::store(const std::string& key, std::int64_t now, const Histogram& histogram) {
  std::lock_guard lock(_mutex);
  // Old windows (yesterday's today) go as new ones come.
  if (_entries.size() > 4096) {
    for (auto it = _entries.begin(); it != _entries.end();) {
      it = now - it->second.first >= _interval ? _entries.erase(it) : std::next(it);
    }
  }
  _entries[key] = {now, histogram};
}

Leaderboard::Leaderboard(Connection& db, std::string category, Window window, HistogramCache* cache)
    : _db(db), _category(std::move(category)), _window(window), _cache(cache && cache->interval() > 0 ? cache : nullptr) {
  if (_cache && _window.start) _window.start = floorTo(*_window.start, _cache->interval());
}

const Histogram& Leaderboard::histogram() {
  if (_histogram) return *_histogram;
  std::string key = _category + (_window.start ? " " + std::to_string(*_window.start) : " all");
  if (_cache) {
    if (auto cached = _cache->find(key, _window.now)) {
      _histogram = std::move(*cached);
      return *_histogram;
    }
  }
  _histogram.emplace();
  Result r = [&] {
    if (!_window.start) {
      return _db.exec("SELECT score, n FROM score_counts_all WHERE category = $1", {_category});
    }
    // [start, q0) counted exactly from the scores, then quarter hours to the first whole hour, hours
    // to the first midnight, whole days, hours of the last day, quarter hours of the last hour.
    std::int64_t start = *_window.start;
    std::int64_t q0 = ceilTo(start, kQuarter);
    std::int64_t h0 = ceilTo(q0, kHour);
    std::int64_t d0 = ceilTo(h0, kDay);
    std::int64_t nd = floorTo(_window.now, kDay);
    std::int64_t nh = floorTo(_window.now, kHour);
    if (h0 > nh) h0 = d0 = nd = nh = q0;  // within one hour's reach: quarter hours alone
    else if (d0 > nd) d0 = nd = h0;       // no whole day: hours
    return _db.exec(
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
        {_category, std::to_string(start), std::to_string(q0), std::to_string(h0), std::to_string(d0),
         std::to_string(nd), std::to_string(nh)});
  }();
  for (int i = 0; i < r.rows(); ++i) {
    if (std::int64_t n = r.integer(i, 1); n > 0) (*_histogram)[static_cast<int>(r.integer(i, 0))] = n;
  }
  if (_cache) _cache->store(key, _window.now, *_histogram);
  return *_histogram;
}

std::int64_t Leaderboard::above(int score) {
  std::int64_t n = 0;
  for (const auto& [value, count] : histogram()) {
    if (value <= score) break;
    n += count;
  }
  return n;
}

std::int64_t Leaderboard::rankOf(int score, const std::string& reportedAt, std::int64_t roundId) {
  // The equal scores reported earlier in the window: whole UTC days from the day counts, the partial
  // days at either end counted exactly (at most a day of one value's entries each).
  std::int64_t start = _window.start.value_or(0);
  Result ties = _db.exec(
      "WITH t AS (SELECT $4::timestamptz AS at),"
      " b AS (SELECT date_bin('1 day', " MICROS(3) " + interval '1 day' - interval '1 microsecond',"
      "                        timestamptz 'epoch') AS first_day,"
      "              date_bin('1 day', at, timestamptz 'epoch') AS last_day FROM t)"
      " SELECT CASE WHEN b.first_day < b.last_day THEN"
      "   (SELECT count(*) FROM scores WHERE category = $1 AND score = $2 AND reported_at >= " MICROS(3)
      "      AND reported_at < b.first_day)"
      "   + coalesce((SELECT sum(n) FROM score_counts_day WHERE category = $1 AND score = $2"
      "      AND day >= b.first_day AND day < b.last_day), 0)"
      "   + (SELECT count(*) FROM scores WHERE category = $1 AND score = $2 AND reported_at >= b.last_day"
      "      AND (reported_at, round_id) < (t.at, $5::bigint))"
      " ELSE (SELECT count(*) FROM scores WHERE category = $1 AND score = $2 AND reported_at >= " MICROS(3)
      "      AND (reported_at, round_id) < (t.at, $5::bigint)) END"
      " FROM t, b",
      {_category, std::to_string(score), std::to_string(start), reportedAt, std::to_string(roundId)});
  return 1 + above(score) + ties.integer(0, 0);
}

std::vector<Entry> Leaderboard::page(std::int64_t first, int limit) {
  std::vector<Entry> entries;
  if (first < 1 || limit < 1) return entries;
  // The value holding rank FIRST, and how far into that value's entries it lies.
  std::int64_t before = 0;
  std::optional<int> value;
  for (const auto& [v, count] : histogram()) {
    if (first <= before + count) {
      value = v;
      break;
    }
    before += count;
  }
  if (!value) return entries;
  std::string start = std::to_string(_window.start.value_or(0));
  // The offset runs over the index alone, within one value's entries; the names join the page.
  Result r = _db.exec(std::string("SELECT s.round_id, s.player_id, p.alias, s.score, ") + kRfc3339 +
                          " FROM (SELECT round_id, player_id, score, reported_at FROM scores"
                          "       WHERE category = $1 AND score <= $2 AND reported_at >= " MICROS(3) +
                          "       ORDER BY score DESC, reported_at, round_id OFFSET $4 LIMIT $5) s"
                          " JOIN players p ON p.id = s.player_id ORDER BY s.score DESC, s.reported_at, s.round_id",
                      {_category, std::to_string(*value), start, std::to_string(first - 1 - before),
                       std::to_string(limit)});
  for (int i = 0; i < r.rows(); ++i) {
    entries.push_back({first + i, r.integer(i, 0), r.integer(i, 1), r.text(i, 2), static_cast<int>(r.integer(i, 3)),
                       r.text(i, 4)});
  }
  return entries;
}

std::optional<Best> Leaderboard::best(std::int64_t playerId) {
  std::string start = std::to_string(_window.start.value_or(0));
  Result r = _db.exec(
      "SELECT score, reported_at::text, round_id FROM scores WHERE player_id = $1 AND category = $2"
      " AND reported_at >= " MICROS(3) " ORDER BY score DESC, reported_at, round_id LIMIT 1",
      {std::to_string(playerId), _category, start});
  if (r.rows() == 0) return std::nullopt;
  int score = static_cast<int>(r.integer(0, 0));
  return Best{rankOf(score, r.text(0, 1), r.integer(0, 2)), score};
}

void recordScore(Connection& db, std::int64_t roundId, std::int64_t playerId, const std::string& category, int score,
                 const std::string& reportedAt) {
  db.exec(
      "WITH s AS (INSERT INTO scores (round_id, player_id, category, score, reported_at)"
      "           VALUES ($1, $2, $3, $4, $5::timestamptz) RETURNING category, score, reported_at),"
      " a AS (INSERT INTO score_counts_all SELECT category, score, 1 FROM s"
      "       ON CONFLICT (category, score) DO UPDATE SET n = score_counts_all.n + 1),"
      " d AS (INSERT INTO score_counts_day SELECT category, date_bin('1 day', reported_at, timestamptz 'epoch'), score, 1 FROM s"
      "       ON CONFLICT (category, day, score) DO UPDATE SET n = score_counts_day.n + 1),"
      " h AS (INSERT INTO score_counts_hour SELECT category, date_bin('1 hour', reported_at, timestamptz 'epoch'), score, 1 FROM s"
      "       ON CONFLICT (category, hour, score) DO UPDATE SET n = score_counts_hour.n + 1)"
      " INSERT INTO score_counts_quarter"
      "   SELECT category, date_bin('15 minutes', reported_at, timestamptz 'epoch'), score, 1 FROM s"
      "   ON CONFLICT (category, quarter, score) DO UPDATE SET n = score_counts_quarter.n + 1",
      {std::to_string(roundId), std::to_string(playerId), category, std::to_string(score), reportedAt});
}

}  // namespace popsheet::server
