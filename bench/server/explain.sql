-- The plans of the hot statements on the benchmark's database (run.sh writes them with EXPLAIN_OUT).
-- The window's edges are microseconds since 1970; :player a median player; :round a median round.
\set ON_ERROR_STOP on
\echo '### A token to its player (every authenticated request)'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
SELECT id, encode(token_hash, 'hex') FROM players WHERE token_hash = sha256(convert_to('benchtoken5000', 'UTF8'));
\echo '### The value histogram of all time (ranks and pages)'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
SELECT score, n FROM score_counts_all WHERE category = 'org.popsheet.bench';
\echo '### The value histogram of the last 7 days'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
SELECT score, sum(n)::bigint FROM (
  SELECT score, count(*) AS n FROM scores WHERE category = 'org.popsheet.bench'
    AND reported_at >= (timestamptz 'epoch' + :wstart::bigint * interval '1 microsecond')
    AND reported_at < (timestamptz 'epoch' + :wq0::bigint * interval '1 microsecond') GROUP BY score
  UNION ALL SELECT score, sum(n) FROM score_counts_quarter WHERE category = 'org.popsheet.bench'
    AND quarter >= (timestamptz 'epoch' + :wq0::bigint * interval '1 microsecond')
    AND quarter < (timestamptz 'epoch' + :wh0::bigint * interval '1 microsecond') GROUP BY score
  UNION ALL SELECT score, sum(n) FROM score_counts_hour WHERE category = 'org.popsheet.bench'
    AND hour >= (timestamptz 'epoch' + :wh0::bigint * interval '1 microsecond')
    AND hour < (timestamptz 'epoch' + :wd0::bigint * interval '1 microsecond') GROUP BY score
  UNION ALL SELECT score, sum(n) FROM score_counts_day WHERE category = 'org.popsheet.bench'
    AND day >= (timestamptz 'epoch' + :wd0::bigint * interval '1 microsecond')
    AND day < (timestamptz 'epoch' + :nd::bigint * interval '1 microsecond') GROUP BY score
  UNION ALL SELECT score, sum(n) FROM score_counts_hour WHERE category = 'org.popsheet.bench'
    AND hour >= (timestamptz 'epoch' + :nd::bigint * interval '1 microsecond')
    AND hour < (timestamptz 'epoch' + :nh::bigint * interval '1 microsecond') GROUP BY score
  UNION ALL SELECT score, sum(n) FROM score_counts_quarter WHERE category = 'org.popsheet.bench'
    AND quarter >= (timestamptz 'epoch' + :nh::bigint * interval '1 microsecond') GROUP BY score
) parts GROUP BY score;
\echo '### Equal scores reported earlier (the tie part of a rank), for a median round, all time'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
WITH m AS (SELECT score, reported_at AS at, round_id FROM scores WHERE round_id = :round),
 b AS (SELECT timestamptz 'epoch' AS first_day, date_bin('1 day', at, timestamptz 'epoch') AS last_day FROM m)
SELECT (SELECT coalesce(sum(n), 0) FROM score_counts_day, m, b WHERE category = 'org.popsheet.bench'
          AND score_counts_day.score = m.score AND day >= b.first_day AND day < b.last_day)
     + (SELECT count(*) FROM scores s, m, b WHERE s.category = 'org.popsheet.bench' AND s.score = m.score
          AND s.reported_at >= b.last_day AND (s.reported_at, s.round_id) < (m.at, m.round_id));
\echo '### A page from rank 500,001 (the offset is within one value only)'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
SELECT s.round_id, s.player_id, p.alias, s.score FROM scores s JOIN players p ON p.id = s.player_id
WHERE s.category = 'org.popsheet.bench' AND s.score <= 100 AND s.reported_at >= timestamptz 'epoch'
ORDER BY s.score DESC, s.reported_at, s.round_id OFFSET 3000 LIMIT 25;
\echo '### A player''s best in a scope'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
SELECT score, reported_at::text, round_id FROM scores WHERE player_id = :player AND category = 'org.popsheet.bench'
  AND reported_at >= timestamptz 'epoch' ORDER BY score DESC, reported_at, round_id LIMIT 1;
\echo '### A worker claims a job'
BEGIN;
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
UPDATE jobs SET lease_token = 1, lease_until = now() + interval '30 seconds', attempts = attempts + 1
WHERE round_id = (SELECT round_id FROM jobs WHERE lease_until IS NULL OR lease_until < now()
                  ORDER BY lease_until NULLS FIRST, round_id LIMIT 1 FOR UPDATE SKIP LOCKED)
RETURNING round_id, attempts;
ROLLBACK;
