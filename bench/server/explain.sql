-- The plans of the hot statements on the benchmark's database (run.sh writes them with EXPLAIN_OUT),
-- prepared and run as the server runs them: a connection prepares each statement once, and after
-- five runs PostgreSQL may keep one generic plan for it, so each is run five times before its plan is
-- shown. The window's edges are microseconds since 1970; :player a median player; :round a median round.
\set ON_ERROR_STOP on
SET TIME ZONE 'UTC';
SELECT score AS round_score, reported_at::text AS round_at FROM scores WHERE round_id = :round \gset
PREPARE token_player(text) AS
  SELECT id, encode(token_hash, 'hex') FROM players WHERE token_hash = $1::bytea;
PREPARE counts_all(text) AS
  SELECT score, n FROM score_counts_all WHERE category = $1;
PREPARE counts_window(text, text, text, text, text, text, text) AS
  SELECT score, sum(n)::bigint FROM (
    SELECT score, count(*) AS n FROM scores WHERE category = $1
      AND reported_at >= (timestamptz 'epoch' + $2::bigint * interval '1 microsecond')
      AND reported_at < (timestamptz 'epoch' + $3::bigint * interval '1 microsecond') GROUP BY score
    UNION ALL SELECT score, sum(n) FROM score_counts_quarter WHERE category = $1
      AND quarter >= (timestamptz 'epoch' + $3::bigint * interval '1 microsecond')
      AND quarter < (timestamptz 'epoch' + $4::bigint * interval '1 microsecond') GROUP BY score
    UNION ALL SELECT score, sum(n) FROM score_counts_hour WHERE category = $1
      AND hour >= (timestamptz 'epoch' + $4::bigint * interval '1 microsecond')
      AND hour < (timestamptz 'epoch' + $5::bigint * interval '1 microsecond') GROUP BY score
    UNION ALL SELECT score, sum(n) FROM score_counts_day WHERE category = $1
      AND day >= (timestamptz 'epoch' + $5::bigint * interval '1 microsecond')
      AND day < (timestamptz 'epoch' + $6::bigint * interval '1 microsecond') GROUP BY score
    UNION ALL SELECT score, sum(n) FROM score_counts_hour WHERE category = $1
      AND hour >= (timestamptz 'epoch' + $6::bigint * interval '1 microsecond')
      AND hour < (timestamptz 'epoch' + $7::bigint * interval '1 microsecond') GROUP BY score
    UNION ALL SELECT score, sum(n) FROM score_counts_quarter WHERE category = $1
      AND quarter >= (timestamptz 'epoch' + $7::bigint * interval '1 microsecond') GROUP BY score
  ) parts GROUP BY score;
PREPARE round_state(text, text) AS
  SELECT r.state, r.score, r.reason, r.category, s.reported_at::text FROM rounds r
  LEFT JOIN scores s ON s.round_id = r.id WHERE r.id = $1::bigint AND r.player_id = $2::bigint;
PREPARE ties(text, text, text, text, text) AS
  WITH t AS (SELECT $4::timestamptz AS at, date_bin('1 day', $4::timestamptz, timestamptz 'epoch') AS last_day)
  SELECT CASE WHEN b.first_day < t.last_day THEN
    (SELECT count(*) FROM scores WHERE category = $1 AND score = $2::int AND reported_at >= b.start_at
       AND reported_at < b.first_day)
    + coalesce((SELECT sum(n) FROM score_counts_day WHERE category = $1 AND score = $2::int
       AND day >= b.first_day AND day < t.last_day), 0)
    + (SELECT count(*) FROM scores WHERE category = $1 AND score = $2::int AND reported_at >= t.last_day
       AND (reported_at, round_id) < (t.at, $5::bigint))
  ELSE (SELECT count(*) FROM scores WHERE category = $1 AND score = $2::int AND reported_at >= b.start_at
       AND (reported_at, round_id) < (t.at, $5::bigint)) END
  FROM t, unnest($3::bigint[]) WITH ORDINALITY AS w(start, i),
   LATERAL (SELECT timestamptz 'epoch' + w.start * interval '1 microsecond' AS start_at,
                   date_bin('1 day', timestamptz 'epoch' + w.start * interval '1 microsecond'
                            + interval '1 day' - interval '1 microsecond', timestamptz 'epoch') AS first_day) b
  ORDER BY w.i;
PREPARE page(text, text, text, text, text) AS
  SELECT s.round_id, s.player_id, p.alias, s.score,
         to_char(s.reported_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
  FROM (SELECT round_id FROM scores
        WHERE category = $1 AND score <= $2::int AND reported_at >= (timestamptz 'epoch' + $3::bigint * interval '1 microsecond')
        ORDER BY score DESC, reported_at, round_id OFFSET $4::bigint LIMIT $5::bigint) o
  JOIN scores s ON s.round_id = o.round_id JOIN players p ON p.id = s.player_id
  ORDER BY s.score DESC, s.reported_at, s.round_id;
PREPARE player_best(text, text, text) AS
  SELECT score, reported_at::text, round_id FROM scores WHERE player_id = $1::bigint AND category = $2
  AND reported_at >= (timestamptz 'epoch' + $3::bigint * interval '1 microsecond')
  ORDER BY score DESC, reported_at, round_id LIMIT 1;
PREPARE claim(text, text, text) AS
  WITH c AS (UPDATE jobs SET lease_token = $1::bigint, lease_until = now() + $2::int * interval '1 second',
                             attempts = attempts + 1
     WHERE round_id = ANY(ARRAY(SELECT round_id FROM jobs WHERE lease_until IS NULL OR lease_until < now()
                      ORDER BY lease_until NULLS FIRST, round_id LIMIT $3::int FOR UPDATE SKIP LOCKED))
     RETURNING round_id, attempts)
  SELECT r.id, c.attempts, r.seed::text, r.rules_version,
         extract(epoch FROM rec.submitted_at - r.issued_at)::float8, rec.submitted_at > r.expires_at, rec.body
  FROM c JOIN rounds r ON r.id = c.round_id JOIN records rec ON rec.round_id = c.round_id;

\o /dev/null
EXECUTE token_player('\x' || encode(sha256(convert_to('benchtoken5000', 'UTF8')), 'hex'));
EXECUTE token_player('\x' || encode(sha256(convert_to('benchtoken5000', 'UTF8')), 'hex'));
EXECUTE token_player('\x' || encode(sha256(convert_to('benchtoken5000', 'UTF8')), 'hex'));
EXECUTE token_player('\x' || encode(sha256(convert_to('benchtoken5000', 'UTF8')), 'hex'));
EXECUTE token_player('\x' || encode(sha256(convert_to('benchtoken5000', 'UTF8')), 'hex'));
EXECUTE counts_all('org.popsheet.bench');
EXECUTE counts_all('org.popsheet.bench');
EXECUTE counts_all('org.popsheet.bench');
EXECUTE counts_all('org.popsheet.bench');
EXECUTE counts_all('org.popsheet.bench');
EXECUTE round_state(:'round', :'player');
EXECUTE round_state(:'round', :'player');
EXECUTE round_state(:'round', :'player');
EXECUTE round_state(:'round', :'player');
EXECUTE round_state(:'round', :'player');
EXECUTE ties('org.popsheet.bench', :'round_score', '{' || :'nd' || ',' || :'wstart' || ',0}', :'round_at', :'round');
EXECUTE ties('org.popsheet.bench', :'round_score', '{' || :'nd' || ',' || :'wstart' || ',0}', :'round_at', :'round');
EXECUTE ties('org.popsheet.bench', :'round_score', '{' || :'nd' || ',' || :'wstart' || ',0}', :'round_at', :'round');
EXECUTE ties('org.popsheet.bench', :'round_score', '{' || :'nd' || ',' || :'wstart' || ',0}', :'round_at', :'round');
EXECUTE ties('org.popsheet.bench', :'round_score', '{' || :'nd' || ',' || :'wstart' || ',0}', :'round_at', :'round');
EXECUTE page('org.popsheet.bench', '400', '0', '0', '25');
EXECUTE page('org.popsheet.bench', '400', '0', '0', '25');
EXECUTE page('org.popsheet.bench', '400', '0', '0', '25');
EXECUTE page('org.popsheet.bench', '400', '0', '0', '25');
EXECUTE page('org.popsheet.bench', '400', '0', '0', '25');
EXECUTE player_best(:'player', 'org.popsheet.bench', '0');
EXECUTE player_best(:'player', 'org.popsheet.bench', '0');
EXECUTE player_best(:'player', 'org.popsheet.bench', '0');
EXECUTE player_best(:'player', 'org.popsheet.bench', '0');
EXECUTE player_best(:'player', 'org.popsheet.bench', '0');
\o

\echo '### A token to its player (every authenticated request)'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
EXECUTE token_player('\x' || encode(sha256(convert_to('benchtoken5000', 'UTF8')), 'hex'));
\echo '### The value counts of all time (boards and ranks; kept and summed again in the background)'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE counts_all('org.popsheet.bench');
\echo '### The value counts of the last 7 days (summed in the background once a second, not by a read)'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
EXECUTE counts_window('org.popsheet.bench', :'wstart', :'wq0', :'wh0', :'wd0', :'nd', :'nh');
\echo '### A round''s state (GET /v1/rounds/ID), its player checked in the same statement'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE round_state(:'round', :'player');
\echo '### The equal scores reported before a median round, today, this week and all time in one statement'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF)
EXECUTE ties('org.popsheet.bench', :'round_score', '{' || :'nd' || ',' || :'wstart' || ',0}', :'round_at', :'round');
\echo '### The top 25'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE page('org.popsheet.bench', '400', '0', '0', '25');
\echo '### A page from rank 500,001 (the offset is within one value only)'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE page('org.popsheet.bench', '100', '0', '3000', '25');
\echo '### A player''s best in a scope'
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE player_best(:'player', 'org.popsheet.bench', '0');
\echo '### A worker claims a batch of 32 jobs with their records (its first run on a connection)'
BEGIN;
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE claim('1', '30', '32');
ROLLBACK;
\echo '### A worker prunes the hour and quarter-hour counts older than eight days, a day of one category at a time (every ten minutes, nothing left to prune)'
SELECT (extract(epoch FROM date_bin('1 day', now() - interval '8 days', timestamptz 'epoch')) * 1000000)::bigint
  AS prune_cutoff \gset
PREPARE prune(text) AS
  WITH c AS (SELECT DISTINCT category FROM score_counts_all),
   hf AS MATERIALIZED (SELECT c.category,
            (SELECT min(hour) FROM score_counts_hour t WHERE t.category = c.category) AS first FROM c),
   h AS (DELETE FROM score_counts_hour t
         USING (SELECT * FROM hf WHERE first < (timestamptz 'epoch' + $1::bigint * interval '1 microsecond')
                ORDER BY first LIMIT 1) o
         WHERE t.category = o.category AND t.hour >= o.first
         AND t.hour < least(date_bin('1 day', o.first, timestamptz 'epoch') + interval '1 day',
                            (timestamptz 'epoch' + $1::bigint * interval '1 microsecond'))
         RETURNING 1),
   qf AS MATERIALIZED (SELECT c.category,
            (SELECT min(quarter) FROM score_counts_quarter t WHERE t.category = c.category) AS first FROM c),
   q AS (DELETE FROM score_counts_quarter t
         USING (SELECT * FROM qf WHERE first < (timestamptz 'epoch' + $1::bigint * interval '1 microsecond')
                ORDER BY first LIMIT 1) o
         WHERE t.category = o.category AND t.quarter >= o.first
         AND t.quarter < least(date_bin('1 day', o.first, timestamptz 'epoch') + interval '1 day',
                               (timestamptz 'epoch' + $1::bigint * interval '1 microsecond'))
         RETURNING 1)
  SELECT (SELECT count(*) FROM h), (SELECT count(*) FROM q);
BEGIN;
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE prune(:'prune_cutoff');
ROLLBACK;
\echo '### The same with days of old counts left (a cutoff two days back; rolled back)'
BEGIN;
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE prune((:'prune_cutoff'::bigint + 6 * 86400000000)::text);
ROLLBACK;
