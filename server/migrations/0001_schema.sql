-- Players, the rounds issued to them, the records they send, the queue of verifications, the
-- verified scores with the count tables that make ranks cheap, and achievements.

CREATE TABLE players (
  id          bigserial PRIMARY KEY,
  token_hash  bytea NOT NULL UNIQUE,          -- SHA-256 of the secret token; the token itself is never stored
  alias       text NOT NULL DEFAULT '',
  created_at  timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE rounds (
  id             bigserial PRIMARY KEY,
  player_id      bigint NOT NULL REFERENCES players(id),
  category       text NOT NULL,
  seed           numeric(20, 0) NOT NULL,     -- unsigned 64-bit
  rules_version  text NOT NULL,
  issued_at      timestamptz NOT NULL DEFAULT now(),
  expires_at     timestamptz NOT NULL,
  state          text NOT NULL DEFAULT 'issued' CHECK (state IN ('issued', 'pending', 'verified', 'rejected')),
  reason         text,
  score          integer
);
CREATE INDEX rounds_player ON rounds (player_id, id);

-- One record per round, never replaced: the primary key makes a second one impossible.
CREATE TABLE records (
  round_id      bigint PRIMARY KEY REFERENCES rounds(id),
  digest        text NOT NULL,
  body          text NOT NULL,
  submitted_at  timestamptz NOT NULL DEFAULT now()
);

-- The verification queue. A worker leases a job (lease_token, lease_until); a job whose lease has run
-- out goes back to whoever claims next. Finishing a job deletes it, under its lease token.
CREATE TABLE jobs (
  round_id     bigint PRIMARY KEY REFERENCES rounds(id),
  queued_at    timestamptz NOT NULL DEFAULT now(),
  attempts     integer NOT NULL DEFAULT 0,
  lease_token  bigint,
  lease_until  timestamptz
);
CREATE INDEX jobs_claimable ON jobs (lease_until NULLS FIRST, round_id);

-- Verified scores, one row per verified round; reported_at is the record's submission time.
CREATE TABLE scores (
  round_id     bigint PRIMARY KEY REFERENCES rounds(id),
  player_id    bigint NOT NULL REFERENCES players(id),
  category     text NOT NULL,
  score        integer NOT NULL,
  reported_at  timestamptz NOT NULL
);
-- The board's order, for pages and for ties within one value.
CREATE INDEX scores_order ON scores (category, score DESC, reported_at, round_id);
-- A time window's first part quarter-hour, counted exactly.
CREATE INDEX scores_time ON scores (category, reported_at);
-- A player's best in a scope.
CREATE INDEX scores_player ON scores (player_id, category, score DESC, reported_at, round_id);

-- How many scores of each value: in all, per UTC day, and per quarter hour. Updated in the
-- transaction that inserts the score, so a rank is a sum over a few hundred rows.
CREATE TABLE score_counts_all (
  category  text NOT NULL,
  score     integer NOT NULL,
  n         bigint NOT NULL,
  PRIMARY KEY (category, score)
);
CREATE TABLE score_counts_day (
  category  text NOT NULL,
  day       timestamptz NOT NULL,
  score     integer NOT NULL,
  n         bigint NOT NULL,
  PRIMARY KEY (category, day, score)
);
CREATE TABLE score_counts_quarter (
  category  text NOT NULL,
  quarter   timestamptz NOT NULL,
  score     integer NOT NULL,
  n         bigint NOT NULL,
  PRIMARY KEY (category, quarter, score)
);

-- Verifications by outcome ("verified" or the reason of a rejection), for the metrics.
-- One row per outcome and worker shard, so that workers do not queue on one counter row.
CREATE TABLE verification_outcomes (
  outcome  text NOT NULL,
  shard    integer NOT NULL,
  n        bigint NOT NULL,
  PRIMARY KEY (outcome, shard)
);

CREATE TABLE achievements (
  player_id   bigint NOT NULL REFERENCES players(id),
  identifier  text NOT NULL,
  percent     double precision NOT NULL,
  completed   boolean NOT NULL,
  updated_at  timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (player_id, identifier)
);
