#pragma once
// The verification worker: claims a queued record (FOR UPDATE SKIP LOCKED, under a lease that runs
// out if the worker dies), checks it against its issued round and replays it with the game's
// verifier in a child process, then ranks the score or rejects the round with a reason, in one
// transaction that only the lease's holder can commit. Any number of workers, anywhere, may share a
// queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/Database.h"

namespace popsheet::server {

struct WorkerOptions {
  std::string conninfo;
  int leaseSeconds = 30;           // a job held longer than this goes back to the queue
  int maxAttempts = 5;             // a job whose workers keep dying is rejected
  int minRoundSeconds = 45;        // a round cannot be sent sooner after its issue
  int verifySeconds = 5;           // the child's limit, CPU and wall clock
  std::size_t verifyMemoryMiB = 512;
  int batch = 32;                  // jobs claimed and finished together (one commit)
  // For tests alone: called in the child before it judges each record, so that a test can make the
  // child crash or hang on a record of its choice. The program never sets it, and no record can.
  std::function<void(const std::string& record)> beforeJudging;
};

// The outcome of checking one record: "verified" with the score, or a rejection's reason code.
struct Verdict {
  std::string outcome;
  int score = 0;
  int pops = 0;
};

// Parses, checks and replays RECORD in a child process with time, memory and file limits; the
// record's seed and rules version must be the issued round's.
Verdict verifyIsolated(const std::string& record, std::uint64_t seed, const std::string& rulesVersion,
                       const WorkerOptions& options);

// The same for several records in one child, one verdict each, in order. When the child crashes or
// hangs, the record it was on gets "verifier_crashed" or "verifier_timeout" and the rest are judged
// again in a new child.
struct Judged {
  const std::string* record;
  std::uint64_t seed;
  const std::string* rulesVersion;
};
std::vector<Verdict> verifyBatchIsolated(const std::vector<Judged>& records, const WorkerOptions& options);

// Claims up to options.batch jobs, verifies them in a child (a new one after a record that crashed
// or hung it), and finishes them in one statement; false when the queue had none to claim.
bool runJobs(Connection& db, const WorkerOptions& options);

// Runs jobs until STOP is set (a signal handler sets it), looking for new ones four times a second
// when idle, and prunes the count rows no board reads any more every ten minutes.
int runWorker(const WorkerOptions& options, std::atomic<bool>& stop);

}  // namespace popsheet::server
