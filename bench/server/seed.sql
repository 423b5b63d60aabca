-- One million verified scores of 10,000 players over the last 30 days, with their count tables, and
-- :issued rounds issued to player 1 with seed :seed, ready for records. Players' tokens are
-- 'benchtoken' followed by the player's id.
\set ON_ERROR_STOP on
INSERT INTO players (token_hash, alias)
  SELECT sha256(convert_to('benchtoken' || g, 'UTF8')), 'player' || g FROM generate_series(1, 10000) g;
-- Scores around 100 (a normal spread of 30, cut at 0 and 400), reported at random times.
INSERT INTO rounds (player_id, category, seed, rules_version, issued_at, expires_at, state, score)
  SELECT 1 + g % 10000, 'org.popsheet.bench', g, 'bench', t, t + interval '1 hour', 'verified',
         greatest(0, least(400, round(100 + 30 * sqrt(-2 * ln(1 - random())) * cos(2 * pi() * random()))))::int
  FROM (SELECT g, now() - random() * interval '30 days' - interval '1 minute' AS t
        FROM generate_series(1, 1000000) g) x;
INSERT INTO scores (round_id, player_id, category, score, reported_at)
  SELECT id, player_id, category, score, issued_at + interval '50 seconds' FROM rounds;
INSERT INTO score_counts_all SELECT category, score, count(*) FROM scores GROUP BY 1, 2;
INSERT INTO score_counts_day
  SELECT category, date_bin('1 day', reported_at, timestamptz 'epoch'), score, count(*) FROM scores GROUP BY 1, 2, 3;
INSERT INTO score_counts_hour
  SELECT category, date_bin('1 hour', reported_at, timestamptz 'epoch'), score, count(*) FROM scores GROUP BY 1, 2, 3;
INSERT INTO score_counts_quarter
  SELECT category, date_bin('15 minutes', reported_at, timestamptz 'epoch'), score, count(*) FROM scores GROUP BY 1, 2, 3;
INSERT INTO rounds (player_id, category, seed, rules_version, issued_at, expires_at)
  SELECT 1, 'org.popsheet.bench', :seed, :'rules', now() - interval '1 minute', now() + interval '1 day'
  FROM generate_series(1, :issued);
VACUUM ANALYZE;
