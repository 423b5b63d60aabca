#include "server/Worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <vector>

#include "kit/foundation/Log.h"
#include "server/Leaderboard.h"
#include "server/Plausibility.h"
#include "server/Security.h"
#include "verify/RoundVerifier.h"

namespace popsheet::server {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the child does: everything that touches the record's bytes.
std::string judge(const std::string& bytes, std::uint64_t seed, const std::string& rules) {
  verify::ParseResult parsed = verify::parseRoundRecord(bytes);
  if (!parsed.ok()) return "malformed_record";
  const verify::RoundRecord& record = *parsed.record;
  if (record.seed != seed) return "seed_mismatch";
  if (record.rulesVersion != rules) return "rules_mismatch";
  if (rules != verify::rulesVersion()) return "rules_unsupported";
  if (auto reason = implausibility(record); !reason.empty()) return reason;
  verify::VerifyResult result = verify::verifyRound(record);
  if (!result.replayed) return "replay_failed";
  if (result.score != record.score || result.pops != record.pops) return "score_mismatch";
  if (!result.ok) return "replay_failed";
  return "verified " + std::to_string(result.score) + " " + std::to_string(result.pops);
}

void limit(int resource, rlim_t value) {
  rlimit l{value, value};
  setrlimit(resource, &l);
}

}  // namespace

std::vector<Verdict> verifyBatchIsolated(const std::vector<Judged>& records, const WorkerOptions& options) {
  std::vector<Verdict> verdicts;
  if (records.empty()) return verdicts;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::vector<Verdict>(records.size(), Verdict{"verifier_unavailable"});
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::vector<Verdict>(records.size(), Verdict{"verifier_unavailable"});
  }
  if (child == 0) {
    // The child: only the pipe stays open, no file can be opened or grown, CPU time and memory are
    // capped. It leaves with _exit, so nothing of the parent's (its database connection) is touched.
    if (dup2(fds[1], 3) < 0) _exit(2);
    closefrom(4);
    limit(RLIMIT_CPU, static_cast<rlim_t>(options.verifySeconds) * records.size());
    if (!kSanitized) limit(RLIMIT_AS, static_cast<rlim_t>(options.verifyMemoryMiB) << 20);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_NOFILE, 4);
    limit(RLIMIT_NPROC, 0);
    // One line per record, as each is judged: a crash or a hang leaves the lines before it.
    for (const auto& r : records) {
      if (options.beforeJudging) options.beforeJudging(*r.record);
      std::string line = judge(*r.record, r.seed, *r.rulesVersion) + "\n";
      if (write(3, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  bool timedOut = false;
  auto perRecord = std::chrono::seconds(options.verifySeconds * 2);
  auto deadline = std::chrono::steady_clock::now() + perRecord;
  std::size_t lines = 0;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timedOut = n == 0;
      break;
    }
    char buffer[4096];
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
    std::size_t now = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    if (now > lines) {
      lines = now;
      deadline = std::chrono::steady_clock::now() + perRecord;  // each record gets its own time
    }
    if (out.size() > 64 * records.size() + 1024) break;
  }
  close(fds[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool clean = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::istringstream in(out);
  std::string line;
  while (verdicts.size() < records.size() && std::getline(in, line)) {
    if (in.eof()) break;  // a line cut short
    std::istringstream fields(line);
    Verdict v;
    fields >> v.outcome;
    if (v.outcome == "verified") fields >> v.score >> v.pops;
    verdicts.push_back(v);
  }
  if (clean && verdicts.size() == records.size()) return verdicts;
  // The child died or hung on the record after the last line it wrote: that record is judged by
  // what killed it, and the rest again in a child of their own, so a hostile record costs itself.
  std::size_t culprit = verdicts.size();
  bool hung = timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU);
  verdicts.push_back({hung ? "verifier_timeout" : "verifier_crashed"});
  std::vector<Judged> rest(records.begin() + static_cast<std::ptrdiff_t>(culprit) + 1, records.end());
  for (auto& v : verifyBatchIsolated(rest, options)) verdicts.push_back(std::move(v));
  return verdicts;
}

Verdict verifyIsolated(const std::string& record, std::uint64_t seed, const std::string& rulesVersion,
                       const WorkerOptions& options) {
  return verifyBatchIsolated({{&record, seed, &rulesVersion}}, options).front();
}

namespace {

std::string arrayLiteral(const std::vector<std::string>& values, bool quoted = false) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    if (!quoted) {
      out += values[i];
      continue;
    }
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

}  // namespace

bool runJobs(Connection& db, const WorkerOptions& options) {
  std::string lease = std::to_string(static_cast<std::int64_t>(randomU64() >> 1));
  // The claim and what the jobs need, in one round trip.
  Result claimed = db.exec(
      "WITH c AS (UPDATE jobs SET lease_token = $1, lease_until = now() + $2::int * interval '1 second',"
      "                           attempts = attempts + 1"
      // ARRAY(...) makes the claim's subquery run first, on the index, whatever the queue's length.
      "   WHERE round_id = ANY(ARRAY(SELECT round_id FROM jobs WHERE lease_until IS NULL OR lease_until < now()"
      "                    ORDER BY lease_until NULLS FIRST, round_id LIMIT $3 FOR UPDATE SKIP LOCKED))"
      "   RETURNING round_id, attempts)"
      " SELECT r.id, c.attempts, r.seed::text, r.rules_version,"
      "        extract(epoch FROM rec.submitted_at - r.issued_at)::float8, rec.submitted_at > r.expires_at, rec.body"
      " FROM c JOIN rounds r ON r.id = c.round_id JOIN records rec ON rec.round_id = c.round_id",
      {lease, std::to_string(options.leaseSeconds), std::to_string(options.batch)});
  if (claimed.rows() == 0) return false;

  struct Job {
    std::string roundId;
    Verdict verdict;
  };
  std::vector<Job> jobs;
  // The texts the child judges, kept alive here for the length of the batch.
  std::vector<std::string> bodies, rules;
  bodies.reserve(static_cast<std::size_t>(claimed.rows()));
  rules.reserve(static_cast<std::size_t>(claimed.rows()));
  std::vector<Judged> toJudge;
  std::vector<std::size_t> judgedJob;
  for (int i = 0; i < claimed.rows(); ++i) {
    Job job{claimed.text(i, 0), {}};
    if (claimed.integer(i, 1) > options.maxAttempts) job.verdict.outcome = "verification_failed";
    else if (claimed.boolean(i, 5)) job.verdict.outcome = "round_expired";
    else if (claimed.real(i, 4) < options.minRoundSeconds) job.verdict.outcome = "round_too_short";
    else {
      bodies.push_back(claimed.text(i, 6));
      rules.push_back(claimed.text(i, 3));
      toJudge.push_back({&bodies.back(), std::stoull(claimed.text(i, 2)), &rules.back()});
      judgedJob.push_back(jobs.size());
    }
    jobs.push_back(std::move(job));
  }
  std::vector<Verdict> verdicts = verifyBatchIsolated(toJudge, options);
  for (std::size_t k = 0; k < verdicts.size(); ++k) jobs[judgedJob[k]].verdict = verdicts[k];
  // Nothing learnt about a record when no child could be made: its lease runs out and another tries.
  std::erase_if(jobs, [](const Job& j) { return j.verdict.outcome == "verifier_unavailable"; });
  if (jobs.empty()) return true;

  std::vector<std::string> ids, outcomes, scores;
  for (const auto& j : jobs) {
    ids.push_back(j.roundId);
    outcomes.push_back(j.verdict.outcome);
    scores.push_back(std::to_string(j.verdict.score));
  }
  // The batch is finished in one statement, so in one round trip and one commit. Only the lease's
  // holder finishes a job: a worker whose lease ran out and was taken over deletes nothing and
  // leaves the round to the new holder. A verified round gets its score and counts, a rejected one
  // its reason, and the outcomes are counted in this worker's shard (so that workers never wait on
  // each other's counters); whoever waits for outcomes (a test, a client's long poll) hears of them
  // at the commit.
  Result done = db.exec(
      std::string(
          "WITH v AS (SELECT * FROM unnest($2::bigint[], $3::text[], $4::int[]) AS v(round_id, outcome, score)),"
          " held AS (DELETE FROM jobs j USING v WHERE j.lease_token = $1 AND j.round_id = v.round_id"
          "          RETURNING j.round_id),"
          " done AS (SELECT v.round_id, v.outcome, v.score, r.player_id, r.category, rec.submitted_at"
          "          FROM v JOIN held ON held.round_id = v.round_id JOIN rounds r ON r.id = v.round_id"
          "          JOIN records rec ON rec.round_id = v.round_id),"
          " upd AS (UPDATE rounds r SET state = CASE WHEN d.outcome = 'verified' THEN 'verified' ELSE 'rejected' END,"
          "            score = CASE WHEN d.outcome = 'verified' THEN d.score ELSE r.score END,"
          "            reason = CASE WHEN d.outcome = 'verified' THEN r.reason ELSE d.outcome END"
          "          FROM done d WHERE r.id = d.round_id),"
          " s AS (INSERT INTO scores (round_id, player_id, category, score, reported_at)"
          "       SELECT round_id, player_id, category, score, submitted_at FROM done WHERE outcome = 'verified'"
          "       ORDER BY round_id RETURNING category, score, reported_at),") +
          kCountNewScores +
          ", o AS (INSERT INTO verification_outcomes (outcome, shard, n)"
          "       SELECT outcome, $5, count(*) FROM done GROUP BY outcome ORDER BY outcome"
          "       ON CONFLICT (outcome, shard) DO UPDATE SET n = verification_outcomes.n + EXCLUDED.n)"
          " SELECT round_id, outcome, pg_notify('popsheet_done', '') FROM done",
      {lease, arrayLiteral(ids), arrayLiteral(outcomes, true), arrayLiteral(scores), std::to_string(getpid() % 64)});
  for (int i = 0; i < done.rows(); ++i) {
    if (done.text(i, 1) != "verified") {
      kit::foundation::log("popsheet-server worker: round " + done.text(i, 0) + " rejected: " + done.text(i, 1));
    }
  }
  return true;
}

int runWorker(const WorkerOptions& options, std::atomic<bool>& stop) {
  Connection db(options.conninfo);
  std::int64_t pruned = 0;
  while (!stop) {
    try {
      // The hour and quarter-hour counts no window reads any more, every ten minutes (by any worker:
      // each deletes what is old by then), a day of them at a time between batches of jobs until
      // none is left.
      bool pruning = false;
      if (std::int64_t now = nowMicros(); now - pruned >= 600LL * 1000000) {
        pruning = pruneCounts(db, now).more;
        if (!pruning) pruned = now;
      }
      if (!runJobs(db, options) && !pruning) {
        // Nothing claimable: look again in a quarter of a second (a new record, a lease that ran out).
        // The API sends no word of new records: a notification's lock at every commit would put all
        // submissions in one line.
        db.waitForNotification(250);
      }
    } catch (const DatabaseError& e) {
      kit::foundation::log(std::string("popsheet-server worker: ") + e.what());
      // The database is away (restarting, unreachable): try again shortly.
      for (int i = 0; i < 10 && !stop; ++i) usleep(100000);
    }
  }
  return 0;
}

}  // namespace popsheet::server
