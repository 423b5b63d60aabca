#pragma once
// The shared leaderboard service behind the game services, when the game names one (its address
// without "/v1"). Without one, nothing here does anything and the game services stay on this device.
//
// What it keeps:
//   - the device's player: made once (POST /v1/players), its secret token kept in a file only the
//     user can read (mode 0600; by default "service-player.json" in the game's data folder), never
//     logged or traced. A token the service no longer knows is replaced by a new player, which is
//     logged once ("The leaderboard service no longer knows this device's player; a new one was made").
//     The alias is the name the game gives (the name last entered on the board), sent when it changes.
//   - the next round: a round id and its seed, asked for at start and again after each round's score
//     report, and kept in the same file, so the round after a restart has one too. The seed is handed
//     to the next round that starts (kit/foundation/Round: handNextRoundSeed) as soon as it is here;
//     a round that starts before it is here plays with a seed of its own and stays local. Nothing
//     waits for it. Two minutes before the service's expiry (its wall clock) the seed is given up
//     and another asked for, so a board left open for hours still sends its next round.
//   - the record of a round played with the issued seed, told by the round's observer when it is
//     over, goes to the outbox with the round's id.
//   - the outbox, in the games store: a round's record waits there from its score report until the
//     service has taken it (PUT is idempotent by round id, so a delivery repeated after a crash lands
//     once), and so does each achievement's best progress. At most kOutboxLimit items, the newest.
//     A delivery that fails for the network or the service's own trouble is tried again later, after
//     1, 2, 4 ... up to 300 seconds; one the service refuses for good (a round unknown, expired or
//     recorded otherwise) is dropped, with a log line.
//
// Everything runs on the main run loop: requests are HTTP transfers whose answers arrive there, the
// store's work goes through the games services' queue; no call here waits for the network or the
// store's file. Trace lines (kind "games"): "service player", "service player replaced", "service
// alias", "service round" (a round was issued), "service queued ROUND", "service delivered ROUND",
// "service verified ROUND SCORE", "service rejected ROUND REASON", "service dropped KEY CODE",
// "service unreachable REASON" (the first failure after a success or the start), "service board
// SCOPE" and "service board unreachable". Never the token, never a record's content.
//
// The one instance lives as long as the process. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Round.h"
#include "kit/foundation/Value.h"
#include "kit/services/games/Store.h"

namespace kit::foundation {
class Timer;
}
namespace kit::net {
class HttpTransfer;
}

namespace kit::services::games {

// A round the service has issued: the game plays it with this seed, and its record goes to the
// service at its end.
struct IssuedRound {
  std::string roundID;
  std::uint64_t seed = 0;
  std::string rulesVersion;
  double expiresAt = 0;  // seconds since the epoch
};

// One row of the shared board.
struct SharedScore {
  int rank = 0;
  std::string playerID;
  std::string alias;
  std::int64_t score = 0;
};

// A scope of the shared board as the service answered: the best rows, and the rows around the
// player when the player's best is below them.
struct SharedBoard {
  std::vector<SharedScore> top;
  std::vector<SharedScore> aroundMe;  // empty when the player is among the top or has no score
  std::optional<SharedScore> me;      // the player's best in the scope, with its rank
};

// What became of a round this device submitted.
struct Submission {
  enum class State { Waiting, Checking, Verified, Rejected };
  std::string roundID;
  std::int64_t score = 0;  // as claimed
  State state = State::Waiting;  // Waiting: in the outbox; Checking: the service has it
  std::string reason;            // when rejected
};

class GameService {
 public:
  static constexpr int kOutboxLimit = 100;
  static constexpr double kRequestTimeout = 10;        // seconds without a byte before a request fails
  static constexpr double kLongestRetryDelay = 300;
  static constexpr std::size_t kAnswerLimit = 256 * 1024;
  static constexpr std::size_t kKeptSubmissions = 3;

  struct Configuration {
    std::string serviceURL;  // e.g. "https://scores.example.org"; empty: no service
    std::string category;    // the leaderboard the rounds are played for
    // The name to show on the shared board, asked before each exchange; empty sends none.
    std::function<std::string()> alias;
    std::filesystem::path accountFile;  // empty: the data folder's service-player.json
  };

  static GameService& shared();

  // Starts talking to the service (creating the player, sending what waits, fetching the next
  // round) when CONFIGURATION names one; ends what an earlier start began.
  void start(Configuration configuration);
  // Cancels every request and timer; nothing more is delivered. The files stay.
  void stop();
  bool isEnabled() const { return !_configuration.serviceURL.empty(); }
  const std::string& category() const { return _configuration.category; }
  // The name the shared board shows for this device's player (what the game gives, else the service's).
  std::string alias() const;
  // The device player's id on the service; empty until made.
  const std::string& playerID() const { return _account.playerID; }

  // The issued round waiting for the next round to start (its seed has been handed over), if any.
  const std::optional<IssuedRound>& nextRound() const { return _account.nextRound; }
  // Called by the score report: a round has ended; the next one is asked for.
  void scoreReported(const std::string& category, std::int64_t value);
  // Called by an achievement report with the best progress stored for it.
  void achievementReported(const std::string& identifier, double percentComplete);
  // Tries what waits now (the player, the alias, the outbox, the next round), backing off no more.
  void kick();

  // The rounds this device submitted last, oldest first (at most kKeptSubmissions, kept in the
  // player's file, so a restart still knows which are being checked).
  const std::vector<Submission>& submissions() const { return _submissions; }
  // Asks at once what became of the submissions the service is checking.
  void checkSubmissions();
  // Called when a submission changes state; one observer (the leaderboard screen).
  void setSubmissionObserver(std::function<void()> observer) { _observer = std::move(observer); }

  // SCOPE "today" (DAYSTART: the player's local midnight), "week" or "all": the top LIMIT rows and
  // the rows around the player. DONE gets the board, or nothing when the service cannot be reached.
  using BoardHandler = std::function<void(const std::optional<SharedBoard>& board)>;
  void fetchBoard(const std::string& category, const std::string& scope, double dayStart, int limit,
                  BoardHandler done);

 private:
  struct Account {
    std::string playerID;
    std::string token;
    std::string alias;  // as the service last took it
    std::optional<IssuedRound> nextRound;
  };
  struct Answer {
    long status = 0;       // 0: no answer at all
    std::string failure;   // why there is no answer
    foundation::Value body;
    std::string code() const;  // the error's code, if the body has one
  };
  using AnswerHandler = std::function<void(const Answer& answer)>;

  GameService() = default;

  void request(const std::string& method, const std::string& path, std::optional<foundation::Value> body,
               AnswerHandler done);
  std::filesystem::path accountFile() const;
  void loadAccount();
  void saveAccount();
  // The next step, when none is under way: player, alias, outbox, next round.
  void advance();
  void afterFailure(const Answer& answer);
  void afterSuccess();
  void deliver(const OutboxItem& item);
  void reloadOutbox();
  void enqueue(std::string key, foundation::Value body);
  void replacePlayer();
  void checkSubmission(const std::string& roundID, int attempt);
  void roundFinished(const foundation::FinishedRound& round);
  void handOver();
  // Puts SUBMISSION in place of the one of its round (or adds it), keeps it, tells the observer.
  void record(Submission submission);
  Submission* submission(const std::string& roundID);

  Configuration _configuration;
  Account _account;
  std::vector<OutboxItem> _outbox;
  bool _outboxLoaded = false;
  bool _wantRound = true;
  bool _busy = false;  // a step's request is under way
  bool _unreachable = false;
  int _failures = 0;
  std::vector<Submission> _submissions;
  std::function<void()> _observer;
  std::shared_ptr<foundation::Timer> _retryTimer;
  std::shared_ptr<foundation::Timer> _expiryTimer;  // when the issued round's seed runs out
  std::map<std::string, std::shared_ptr<foundation::Timer>> _checkTimers;  // by round
  std::uint64_t _generation = 0;  // raised by stop(): answers of an earlier start find nothing
  std::uint64_t _nextTransfer = 1;
  std::map<std::uint64_t, std::unique_ptr<net::HttpTransfer>> _transfers;
};

}  // namespace kit::services::games
