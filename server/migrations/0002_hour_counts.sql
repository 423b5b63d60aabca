-- Hour counts between the quarter hours and the days: a window's partial days are summed from at
-- most 23 hours and 3 quarter hours at either end instead of up to 95 quarter hours.
CREATE TABLE score_counts_hour (
  category  text NOT NULL,
  hour      timestamptz NOT NULL,
  score     integer NOT NULL,
  n         bigint NOT NULL,
  PRIMARY KEY (category, hour, score)
);
INSERT INTO score_counts_hour
  SELECT category, date_bin('1 hour', reported_at, timestamptz 'epoch'), score, count(*) FROM scores GROUP BY 1, 2, 3;
