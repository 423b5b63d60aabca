/*
 * Keeps this device's player, its next round and its unsent results in step with a leaderboard
 * service. advance() starts one step at a time, guarded by _busy; the end of a step calls it
 * again, or afterFailure() sets a timer that does. The account and the last submissions live in a
 * JSON file, the outbox in the store behind StoreQueue. Answers from the network and from the
 * store compare _generation first, so those begun before a stop() change nothing. Submission
 * checks and board fetches use request() too, but run beside the steps and leave _busy alone.
 */
#include "kit/services/games/GameService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kit/foundation/Clock.h"
#include "kit/foundation/FileAccess.h"
#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/net/HttpTransfer.h"
#include "kit/net/URL.h"
#include "kit/services/games/Delivery.h"
#include "kit/services/games/StoreQueue.h"

namespace kit::services::games {

using foundation::Value;

namespace {

constexpr const char* kAccountFileName = "service-player.json";
constexpr const char* kTemporaryPrefix = ".service-player.json.tmp-";
constexpr std::size_t kAccountFileLimit = 64 * 1024;
constexpr const char* kReplacedLog = "The leaderboard service no longer knows this device's player; a new one was made";
// A round is started with an issued seed only if its record can still reach the service in time.
// The service's expiry is its own wall-clock time, which runs on while the game's clock stands still.
constexpr double kRoundMargin = 120;
// Attempts 0 to 11 of checkSubmission(). The waits between them, 0.5, 1, 2, 4, 8 and 16 seconds
// and then 30 five times, add up to about three minutes; a verdict later than that is found by the
// next checkSubmissions().
constexpr int kChecks = 12;

double now() { return foundation::Clock::current().now(); }

// A missing key, a value that is no string and a V that is no object all give the empty string, so
// callers need just one test.
std::string text(const Value& v, const char* key) {
  auto it = v.is_object() ? v.find(key) : v.end();
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> integer(const Value& v, const char* key) {
  auto it = v.is_object() ? v.find(key) : v.end();
  // A number written with a fraction, even 12.0, counts as no integer.
  if (it == v.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Seeds travel as decimal text because they use the full 64 bits, while many JSON readers keep
// numbers as doubles, exact just up to 2^53.
std::optional<std::uint64_t> decimal(const std::string& s) {
  // strtoull would accept leading spaces and a sign, and turn "-1" into the largest value, so
  // digits are demanded first. The largest value, 18446744073709551615, has 20 of them.
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would look
  // like a new one. Twenty digits can still overflow: 99999999999999999999 does.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (errno == ERANGE || *end) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

// "2026-12-19T15:00:00Z", with or without fractions, "Z" or an offset; nothing when not one.
std::optional<double> rfc3339(const std::string& s) {
  int y, mo, d, h, mi, sec, consumed = 0;
  // %n stores how many characters were read and is not counted in the result, hence 6 and not 7.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &consumed) != 6) return std::nullopt;
  std::size_t i = static_cast<std::size_t>(consumed);
  if (i < s.size() && s[i] == '.') {
    // Fractions are skipped, not rounded: 15:00:00.75Z gives the same time as 15:00:00Z.
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  int offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int oh = std::atoi(s.substr(i + 1, 2).c_str()), om = std::atoi(s.substr(i + 4, 2).c_str());
    // Minutes east of UTC: "+05:30" gives 330, "-08:00" gives -480.
    offset = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // timegm reads the fields as UTC, where mktime would apply the device's time zone. Local time
  // runs ahead of UTC by the offset, so it is subtracted: 15:00:00+05:30 is 09:30:00 UTC.
  return static_cast<double>(timegm(&tm)) - offset * 60.0;
}

// A path segment or query value: everything but the unreserved characters percent-encoded.
std::string escaped(const std::string& s) {
  std::string out;
  // Goes byte by byte, unsigned because isalnum is undefined for negative values. A slash becomes
  // %2F and stays within its path segment; a two-byte UTF-8 letter becomes two escapes, as in
  // %C3%A9.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the closing zero.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::vector<SharedScore> entries(const Value& body) {
  std::vector<SharedScore> rows;
  auto it = body.is_object() ? body.find("entries") : body.end();
  if (it == body.end() || !it->is_array()) return rows;
  for (auto& e : *it) {
    auto rank = integer(e, "rank");
    auto score = integer(e, "score");
    // One bad row is left out without losing the rest of the board. The upper bound keeps the rank
    // within int for the cast below.
    if (!rank || !score || *rank < 1 || *rank > 1000000000) continue;
    rows.push_back({static_cast<int>(*rank), text(e, "player_id"), text(e, "alias"), *score});
  }
  return rows;
}

// No answer, or the service's own trouble: worth trying again later.
bool transient(long status) { return status == 0 || status == 429 || status >= 500; }

}  // namespace

// Reads {"error": {"code": "..."}}; a body of another shape gives the empty string, which matches
// no code the callers compare with.
std::string GameService::Answer::code() const {
  auto it = body.is_object() ? body.find("error") : body.end();
  return it != body.end() ? text(*it, "code") : std::string();
}

GameService& GameService::shared() {
  static GameService* service = new GameService;  // never destroyed: answers may reach it at exit
  return *service;
}

void GameService::start(Configuration configuration) {
  // Has to come before the new configuration is stored: stop() looks at the old one to decide
  // whether an observer is set, and then empties it.
  stop();
  _configuration = std::move(configuration);
  while (!_configuration.serviceURL.empty() && _configuration.serviceURL.back() == '/') _configuration.serviceURL.pop_back();
  if (!isEnabled()) return;
  // Comes first among these steps, because the checks need the token and the submissions, and
  // handOver() needs the saved round. If handOver() drops that round as too old, advance() at the
  // end asks for another.
  loadAccount();
  checkSubmissions();
  handOver();
  foundation::setRoundObserver([this](const foundation::FinishedRound& round) { roundFinished(round); });
  _wantRound = true;
  advance();
}

void GameService::stop() {
  // Read while the old configuration is still in place; without a service address start() set no
  // observer, and one set elsewhere is left alone.
  if (isEnabled()) foundation::setRoundObserver({});
  // Raised before the transfers go, so a callback that still arrives sees a different generation
  // and returns.
  ++_generation;
  // Moved to a local first, so that _transfers is already empty while the transfers are being
  // destroyed.
  auto transfers = std::move(_transfers);
  _transfers.clear();
  transfers.clear();  // cancels them
  if (_retryTimer) _retryTimer->invalidate();
  if (_expiryTimer) _expiryTimer->invalidate();
  _expiryTimer.reset();
  for (auto& [id, timer] : _checkTimers) timer->invalidate();
  _checkTimers.clear();
  _retryTimer.reset();
  _configuration = {};
  _account = {};
  _outbox.clear();
  _outboxLoaded = false;
  _busy = false;
  _unreachable = false;
  _failures = 0;
  _submissions.clear();
}

std::string GameService::alias() const {
  std::string given = _configuration.alias ? _configuration.alias() : std::string();
  return given.empty() ? _account.alias : given;
}

std::filesystem::path GameService::accountFile() const {
  return _configuration.accountFile.empty() ? foundation::Paths::dataDirectory() / kAccountFileName
                                            : _configuration.accountFile;
}

void GameService::loadAccount() {
  _account = {};
  auto file = accountFile();
  // Clears away temporary files left when saveAccount() was cut off between creating one and
  // renaming it.
  if (file.has_parent_path()) foundation::FileAccess::removeStaleFiles(file.parent_path(), kTemporaryPrefix);
  auto contents = foundation::FileAccess::read(file, kAccountFileLimit);
  if (!contents.ok()) {
    if (contents.status != foundation::FileAccess::Status::Missing)
      foundation::log("The leaderboard service's player file cannot be read (" + contents.reason(kAccountFileLimit) +
                      "); a new player will be made");
    // The empty account is the signal for a new player: with no token, advance() begins with POST
    // /v1/players. A missing file is the normal first run and is not logged.
    return;
  }
  auto document = foundation::JsonReader::parse(contents.bytes);
  if (!document.value || !document.value->is_object()) return;
  const Value& v = *document.value;
  // A player belongs to one service: another address starts anew (the file is rewritten then).
  if (text(v, "service") != _configuration.serviceURL) return;
  _account.playerID = text(v, "player_id");
  _account.token = text(v, "token");
  _account.alias = text(v, "alias");
  if (auto it = v.find("next_round"); it != v.end() && it->is_object()) {
    auto seed = decimal(text(*it, "seed"));
    auto expires = it->find("expires_at");
    // The round counts only when seed, id and expiry are all usable; otherwise there is none, and
    // advance() asks for a new one. Whether it is still in time is decided in handOver().
    if (seed && !text(*it, "round_id").empty() && expires != it->end() && expires->is_number()) {
      _account.nextRound = IssuedRound{text(*it, "round_id"), *seed, text(*it, "rules_version"), expires->get<double>()};
    }
  }
  if (auto it = v.find("submissions"); it != v.end() && it->is_array()) {
    for (auto& e : *it) {
      std::string state = text(e, "state");
      // Starts as Waiting, so an unknown state name is read as that.
      Submission s{text(e, "round_id"), integer(e, "score").value_or(0), Submission::State::Waiting, text(e, "reason")};
      if (state == "checking") s.state = Submission::State::Checking;
      if (state == "verified") s.state = Submission::State::Verified;
      if (state == "rejected") s.state = Submission::State::Rejected;
      if (!s.roundID.empty() && _submissions.size() < kKeptSubmissions) _submissions.push_back(s);
    }
  }
  // Without the token the saved player cannot be used, so its id, round and submissions go too.
  if (_account.token.empty()) {
    _account = {};
    _submissions.clear();
  }
  // Only the user may read the secret, also when someone loosened the file's mode.
  struct stat status {};
  if (::stat(file.c_str(), &status) == 0 && (status.st_mode & 077)) ::chmod(file.c_str(), 0600);
}

// Writes the whole account to a temporary file and renames it over the old one, so a crash leaves
// either the old contents or the new, not half of them. A failure is logged and the program goes
// on with what it has in memory.
void GameService::saveAccount() {
  Value v = Value::object();
  v["service"] = _configuration.serviceURL;
  v["player_id"] = _account.playerID;
  v["token"] = _account.token;
  v["alias"] = _account.alias;
  if (_account.nextRound) {
    // The seed is written as text and read back by decimal(), which keeps all 64 bits.
    v["next_round"] = {{"round_id", _account.nextRound->roundID},
                       {"seed", std::to_string(_account.nextRound->seed)},
                       {"rules_version", _account.nextRound->rulesVersion},
                       {"expires_at", _account.nextRound->expiresAt}};
  }
  Value submissions = Value::array();
  for (auto& sub : _submissions) {
    // Indexed by the enum's value, so the order has to match Submission::State; loadAccount()
    // looks for the same words.
    const char* states[] = {"waiting", "checking", "verified", "rejected"};
    submissions.push_back({{"round_id", sub.roundID}, {"score", sub.score},
                           {"state", states[static_cast<int>(sub.state)]}, {"reason", sub.reason}});
  }
  v["submissions"] = std::move(submissions);
  // Invalid UTF-8, which a name might contain, is replaced; the default handler would throw.
  std::string data = v.dump(-1, ' ', false, Value::error_handler_t::replace) + "\n";
  auto file = accountFile();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Made in the target's own folder, because rename works only within one file system.
  std::string temporary = (file.parent_path() / kTemporaryPrefix).string() + "XXXXXX";
  int fd = ::mkstemp(temporary.data());  // made with mode 0600
  bool ok = fd >= 0;
  if (ok) {
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    // write may take just part of the data, so the loop continues from what was written; an
    // interrupted call is repeated.
    while (ok && written < data.size()) {
      ssize_t n = ::write(fd, data.data() + written, data.size() - written);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) written += static_cast<std::size_t>(n);
    }
    // The call stands before "&& ok" here and in the next line so that the file is flushed and
    // closed even after a failed write. The flush precedes the rename so that the new name does
    // not point at data still missing from the disk.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
  }
  if (!ok) foundation::log(std::string("The leaderboard service's player file cannot be written: ") + std::strerror(errno));
}

// Sends one request and calls DONE later with the answer, or with status 0 when there is none.
// After a stop() DONE is not called at all, so callers must not count on it for cleaning up.
void GameService::request(const std::string& method, const std::string& path, std::optional<Value> body,
                          AnswerHandler done) {
  std::uint64_t generation = _generation;
  // Posted rather than called directly, so DONE does not run inside request(), before the caller
  // has finished its own work.
  auto fail = [this, generation, done](std::string reason) {
    foundation::RunLoop::main().post([this, generation, done, reason] {
      if (generation == _generation) done(Answer{0, reason, {}});
    });
  };
  auto url = net::URL::URLWithString(_configuration.serviceURL + path);
  if (!url) return fail("the service's address is no web address");

  net::HttpTransfer::Options options;
  options.method = method;
  options.idleTimeout = kRequestTimeout;
  options.maximumBodySize = kAnswerLimit;
  options.headers.emplace_back("Accept", "application/json");
  if (body) {
    options.headers.emplace_back("Content-Type", "application/json");
    options.body = body->dump(-1, ' ', false, Value::error_handler_t::replace);
  }
  // Left out while there is no player yet, as in the request that creates one.
  if (!_account.token.empty()) options.headers.emplace_back("Authorization", "Bearer " + _account.token);

  std::uint64_t id = _nextTransfer++;
  // Shared by the callbacks, which collect the body piece by piece after this function has
  // returned.
  auto received = std::make_shared<std::string>();
  auto finish = [this, id, generation, done](Answer answer) {
    // Tested before the map is touched; the transfer is then dropped before DONE, which may start
    // further requests.
    if (generation != _generation) return;
    _transfers.erase(id);  // the transfer has handed over its callbacks already
    done(answer);
  };
  auto transfer = net::HttpTransfer::transferWithURL(
      *url,
      {.didReceiveData = [received](std::string_view chunk) { received->append(chunk); },
       .didFailWithError = [finish](const std::string& reason) { finish(Answer{0, reason, {}}); },
       .didFinishLoading =
           [finish, received](long status) {
             Answer answer{status, {}, {}};
             if (!received->empty()) {
               auto document = foundation::JsonReader::parse(*received);
               if (document.value) answer.body = std::move(*document.value);
             }
             // A success without a JSON object, such as a login page put in by a network or an
             // empty body, becomes status 0 and is therefore tried again later. Callers that see a
             // 2xx status can rely on an object.
             if (status >= 200 && status < 300 && !answer.body.is_object()) {
               answer.status = 0;
               answer.failure = "the service's answer is no JSON object";
             }
             finish(std::move(answer));
           }},
      options);
  if (!transfer) return fail("no transfer could be made");
  auto* raw = transfer.get();
  // Stored before it starts, so that finish() finds it under its id. The map owns the transfer
  // until then or until stop(); RAW just saves a lookup.
  _transfers.emplace(id, std::move(transfer));
  raw->start();
}

void GameService::afterSuccess() {
  _failures = 0;
  _unreachable = false;
}

// Sets the timer that stands between a failed step and the next try; while it is set, advance()
// does nothing.
void GameService::afterFailure(const Answer& answer) {
  ++_failures;
  // Traced at the first failure only; afterSuccess() arms it again.
  if (!_unreachable) {
    _unreachable = true;
    detail::trace("service unreachable " +
                  (answer.status ? "status " + std::to_string(answer.status) : answer.failure));
  }
  // The first failure waits 1 second, the fourth 8, the ninth 256, and the tenth would wait 512
  // but is held at 300. The inner limit keeps the exponent small however long the service is away.
  double delay = std::min(kLongestRetryDelay, std::pow(2.0, std::min(_failures - 1, 20)));
  if (_retryTimer) _retryTimer->invalidate();
  _retryTimer = foundation::RunLoop::main().performSelector(
      [this] {
        // Must be cleared first, since advance() returns at once while a retry timer is set.
        _retryTimer.reset();
        advance();
      },
      delay);
}

// Drops a pending wait but not the failure count, so if this try fails as well, the next wait is
// longer still. With a step under way it starts nothing; that step's end carries on.
void GameService::kick() {
  if (!isEnabled()) return;
  if (_retryTimer) {
    _retryTimer->invalidate();
    _retryTimer.reset();
  }
  advance();
}

void GameService::replacePlayer() {
  foundation::log(kReplacedLog);
  detail::trace("service player replaced");
  // The issued round goes too, as it belonged to the old player: when a round with its seed ends,
  // roundFinished() finds nothing to match. The outbox stays and is sent for the new player.
  _account = {};
  saveAccount();
}

// Takes the first step that is due, in the order player, alias, outbox, round: the others need the
// token, and finished rounds go out before a new one is asked for. It can be called at any time,
// since it returns when a step or a retry wait is under way.
void GameService::advance() {
  if (!isEnabled() || _busy || _retryTimer) return;
  // Common handling for a step's answer: a forgotten player is replaced, a passing failure sets
  // the retry timer, and the rest, refusals included, goes to THEN, which has to go on itself.
  auto step = [this](const std::string& method, const std::string& path, std::optional<Value> body,
                     std::function<void(const Answer&)> then) {
    _busy = true;
    request(method, path, std::move(body), [this, then](const Answer& answer) {
      // Cleared before the handlers run, as they call advance(), which would otherwise stop at its
      // first line.
      _busy = false;
      // With no token there is no player to replace. Such an answer to the creating request goes
      // to its handler, which waits before trying again instead of looping at once.
      if (answer.status == 401 && answer.code() == "unknown_player" && !_account.token.empty()) {
        replacePlayer();
        advance();
        return;
      }
      if (transient(answer.status)) {
        afterFailure(answer);
        return;
      }
      afterSuccess();
      then(answer);
    });
  };
  std::string alias = _configuration.alias ? _configuration.alias() : std::string();

  if (_account.token.empty()) {
    Value body = Value::object();
    if (!alias.empty()) body["alias"] = alias;
    step("POST", "/v1/players", body, [this, alias](const Answer& answer) {
      std::string token = text(answer.body, "token");
      if (answer.status != 201 || token.empty()) {
        afterFailure(answer);
        return;
      }
      // Keeps the alias that was just sent, so the next advance() sees no difference and skips the
      // PUT.
      _account = {text(answer.body, "player_id"), token, alias, std::nullopt};
      saveAccount();
      detail::trace("service player");
      advance();
    });
    return;
  }
  if (!alias.empty() && alias != _account.alias) {
    step("PUT", "/v1/players/me", Value{{"alias", alias}}, [this, alias](const Answer& answer) {
      // An alias the service refuses is not sent again until it changes.
      _account.alias = alias;
      saveAccount();
      if (answer.status == 200) detail::trace("service alias");
      advance();
    });
    return;
  }
  if (!_outboxLoaded) {
    reloadOutbox();
    return;
  }
  if (!_outbox.empty()) {
    deliver(_outbox.front());
    return;
  }
  // A round expiring at 15:00:00 counts until 14:58:00; from then on another is asked for.
  bool haveRound = _account.nextRound && _account.nextRound->expiresAt > foundation::Clock::wallTime() + kRoundMargin;
  if (_wantRound && !haveRound) {
    step("POST", "/v1/rounds", Value{{"category", _configuration.category}}, [this](const Answer& answer) {
      auto seed = decimal(text(answer.body, "seed"));
      auto expires = rfc3339(text(answer.body, "expires_at"));
      std::string id = text(answer.body, "round_id");
      // Cleared on a refusal too; otherwise the advance() below would ask again at once, without
      // end. The next finished round or score report sets it again. A passing failure does not get
      // here, so the wish outlasts it.
      _wantRound = false;
      if (answer.status != 201 || !seed || !expires || id.empty()) {
        foundation::log("The leaderboard service issued no round (status " + std::to_string(answer.status) + ")");
        advance();
        return;
      }
      _account.nextRound = IssuedRound{id, *seed, text(answer.body, "rules_version"), *expires};
      // Saved before the seed is handed over, so that a restart during the round still knows the
      // id. handOver() reads the round from _account and so needs it set.
      saveAccount();
      handOver();
      detail::trace("service round");
      advance();  // what was put in the outbox meanwhile
    });
  }
}

void GameService::reloadOutbox() {
  // Reading the store counts as a step, so no other begins until the items are here. The job
  // itself uses just the store and its captures; members are touched in the function it returns,
  // after the generation check.
  _busy = true;
  std::uint64_t generation = _generation;
  StoreQueue::shared().perform([this, generation](Store& store) -> std::function<void()> {
    std::vector<OutboxItem> items;
    store.outboxItems(items);  // a store that fails or has none: nothing waits
    return [this, generation, items = std::move(items)]() mutable {
      if (generation != _generation) return;
      _busy = false;
      _outbox = std::move(items);
      _outboxLoaded = true;
      advance();
    };
  });
}

// Not a step of its own: the store's queue keeps the order, and the outbox is read again by the
// next step (now, or when the step under way ends).
void GameService::enqueue(std::string key, Value body) {
  std::uint64_t generation = _generation;
  OutboxItem item{std::move(key), body.dump(-1, ' ', false, Value::error_handler_t::replace), 0, now()};
  StoreQueue::shared().perform([this, generation, item = std::move(item)](Store& store) -> std::function<void()> {
    auto failure = store.putOutboxItem(item, kOutboxLimit);
    return [this, generation, failure] {
      if (generation != _generation) return;
      if (failure) foundation::log("The leaderboard service's outbox cannot be written: " + failure->description);
      _outboxLoaded = false;
      advance();
    };
  });
}

// Sends one item and, once the service has taken or refused it, removes it, reads the outbox again
// and so reaches advance() for the next. After a passing failure the item stays for a later try.
void GameService::deliver(const OutboxItem& item) {
  auto document = foundation::JsonReader::parse(item.body);
  // A body that cannot be parsed becomes null, has no kind, and is removed by the last branch
  // instead of blocking the items behind it.
  Value body = document.value ? *document.value : Value();
  std::string kind = text(body, "kind");
  // Copied, because ITEM is an element of _outbox, which a later reload replaces while the
  // callbacks still need the key.
  std::string key = item.key;
  std::string roundID = text(body, "round_id");

  auto removeThen = [this](const std::string& key) {
    // Set again because the answer handler has cleared it; otherwise a new step could send the
    // same item while its removal is pending.
    _busy = true;
    std::uint64_t generation = _generation;
    StoreQueue::shared().perform([this, generation, key](Store& store) -> std::function<void()> {
      store.removeOutboxItem(key);
      return [this, generation] {
        if (generation != _generation) return;
        _busy = false;
        reloadOutbox();
      };
    });
  };
  auto answered = [this, key, kind, roundID, removeThen](const Answer& answer) {
    _busy = false;
    if (answer.status == 401 && answer.code() == "unknown_player") {
      replacePlayer();
      advance();
      return;
    }
    if (transient(answer.status)) {
      std::uint64_t generation = _generation;
      // Holds back advance() until the attempt is counted; afterFailure() then sets the wait.
      _busy = true;
      StoreQueue::shared().perform([this, generation, key, answer](Store& store) -> std::function<void()> {
        store.countOutboxAttempt(key);
        return [this, generation, answer] {
          if (generation != _generation) return;
          _busy = false;
          _outboxLoaded = false;  // read again with the count
          afterFailure(answer);
        };
      });
      return;
    }
    afterSuccess();
    if (answer.status >= 200 && answer.status < 300) {
      if (kind == "round") {
        detail::trace("service delivered " + roundID);
        // Null when newer rounds have pushed this one out of the short list; the delivery counts
        // all the same, but nobody follows its verdict.
        if (auto* s = submission(roundID)) {
          Submission checking = *s;
          checking.state = Submission::State::Checking;
          // Has to come before the check, whose answer is ignored unless the state is Checking.
          record(checking);
          checkSubmission(roundID, 0);
        }
      }
    } else {
      // An answer without a code is named by its status, for example "status_409".
      std::string code = answer.code().empty() ? "status_" + std::to_string(answer.status) : answer.code();
      foundation::log("The leaderboard service refused " + key + ": " + code);
      detail::trace("service dropped " + key + " " + code);
      if (auto* s = kind == "round" ? submission(roundID) : nullptr) {
        Submission refused = *s;
        refused.state = Submission::State::Rejected;
        refused.reason = code;
        record(refused);
      }
    }
    // Comes after the new state is saved: a crash in between leaves the item in the outbox to be
    // sent again, rather than a submission that waits for nothing.
    removeThen(key);
  };

  _busy = true;
  if (kind == "round" && !roundID.empty()) {
    request("PUT", "/v1/rounds/" + escaped(roundID) + "/record", Value{{"record", text(body, "record")}}, answered);
  } else if (kind == "achievement") {
    request("POST", "/v1/achievements", Value{{"identifier", text(body, "identifier")}, {"percent", body.value("percent", 0.0)}},
            answered);
  } else {
    removeThen(key);  // nothing this build can send
  }
}

void GameService::handOver() {
  // A timer from an earlier round would otherwise run on beside the new one.
  if (_expiryTimer) {
    _expiryTimer->invalidate();
    _expiryTimer.reset();
  }
  if (!_account.nextRound) return;
  double until = _account.nextRound->expiresAt - kRoundMargin;
  double left = until - foundation::Clock::wallTime();
  if (left <= 0) {
    _account.nextRound.reset();  // too late to be played and recorded: a new one is asked for
    saveAccount();
    return;
  }
  std::string id = _account.nextRound->roundID;
  foundation::handNextRoundSeed(_account.nextRound->seed, id, until);
  // A board left open until then: that seed is given up (a round starting later makes its own)
  // and another one asked for, so the next round still counts on the shared board.
  _expiryTimer = foundation::RunLoop::main().performSelector([this, id] {
    // The timer is not cancelled when its round is played or its player replaced, so it acts only
    // if the same round is still waiting.
    _expiryTimer.reset();
    if (!_account.nextRound || _account.nextRound->roundID != id) return;
    _account.nextRound.reset();
    saveAccount();
    _wantRound = true;
    // Goes through kick() so that a pending retry wait does not delay the new round.
    kick();
  }, left);
}

void GameService::roundFinished(const foundation::FinishedRound& round) {
  if (!isEnabled()) return;
  // Set before the test below, so a local round also leads to a request for an issued one;
  // scoreReported() starts it.
  _wantRound = true;
  // A local round, or one of a seed handed over before (another player's, another start's).
  if (!round.handed || !_account.nextRound || round.tag != _account.nextRound->roundID ||
      round.seed != _account.nextRound->seed) {
    return;
  }
  std::string id = _account.nextRound->roundID;
  // Taken out before record(), which writes the file: the spent round and its new submission are
  // saved together, and a restart does not hand out the same seed again.
  _account.nextRound.reset();
  record({id, round.score, Submission::State::Waiting, {}});
  detail::trace("service queued " + id);
  enqueue("round " + id, Value{{"kind", "round"}, {"round_id", id}, {"record", round.record}, {"score", round.score}});
}

void GameService::scoreReported(const std::string& category, std::int64_t) {
  // Scores on other leaderboards do not use the issued rounds, so they ask for none.
  if (!isEnabled() || category != _configuration.category) return;
  _wantRound = true;
  kick();
}

void GameService::achievementReported(const std::string& identifier, double percentComplete) {
  if (!isEnabled()) return;
  // NaN and infinities become 0, since clamp would pass NaN through; 130 becomes 100 and -5
  // becomes 0.
  double percent = std::isfinite(percentComplete) ? std::clamp(percentComplete, 0.0, 100.0) : 0.0;
  // The key is made from the identifier alone, so a later report of the same achievement has the
  // same key.
  enqueue("achievement " + identifier, Value{{"kind", "achievement"}, {"identifier", identifier}, {"percent", percent}});
}

// The pointer leads into _submissions and may dangle after record(), which can add and erase
// elements. Callers therefore change a copy and hand that over.
Submission* GameService::submission(const std::string& roundID) {
  for (auto& s : _submissions)
    if (s.roundID == roundID) return &s;
  return nullptr;
}

void GameService::record(Submission submission) {
  if (auto* known = this->submission(submission.roundID)) {
    *known = std::move(submission);
  } else {
    _submissions.push_back(std::move(submission));
    // One is added at a time, so dropping the oldest, at the front, restores the limit.
    if (_submissions.size() > kKeptSubmissions) _submissions.erase(_submissions.begin());
  }
  // Saved first, so the observer sees a state that is already in the file.
  saveAccount();
  if (_observer) {
    auto observer = _observer;  // may replace itself
    observer();
  }
}

void GameService::checkSubmissions() {
  if (!isEnabled()) return;
  for (auto& s : _submissions)
    if (s.state == Submission::State::Checking) checkSubmission(s.roundID, 0);
}

void GameService::checkSubmission(const std::string& roundID, int attempt) {
  if (attempt >= kChecks) return;
  // A check asked for while one is scheduled takes its place, so a round has at most one timer.
  if (auto it = _checkTimers.find(roundID); it != _checkTimers.end()) {
    it->second->invalidate();
    _checkTimers.erase(it);
  }
  request("GET", "/v1/rounds/" + escaped(roundID), std::nullopt, [this, roundID, attempt](const Answer& answer) {
    auto* known = submission(roundID);
    // Another check may have settled the round meanwhile, or it may have left the list; the late
    // answer then changes nothing.
    if (!known || known->state != Submission::State::Checking) return;
    std::string state = text(answer.body, "state");
    if (answer.status == 200 && (state == "verified" || state == "rejected")) {
      Submission s = *known;
      if (state == "verified") {
        s.state = Submission::State::Verified;
        // The service's own score replaces the claimed one; without one in the answer, the claim
        // stays.
        if (auto score = integer(answer.body, "score")) s.score = *score;
        detail::trace("service verified " + roundID + " " + std::to_string(s.score));
      } else {
        s.state = Submission::State::Rejected;
        s.reason = text(answer.body, "reason");
        detail::trace("service rejected " + roundID + " " + (s.reason.empty() ? "-" : s.reason));
      }
      record(s);
      return;
    }
    if (answer.status == 404) {  // not this player's (any more): nothing to wait for
      Submission s = *known;
      s.state = Submission::State::Rejected;
      s.reason = answer.code();
      record(s);
      return;
    }
    // Pending, or no answer: ask again a little later, less and less often.
    double delay = std::min(30.0, 0.5 * std::pow(2.0, attempt));
    _checkTimers[roundID] = foundation::RunLoop::main().performSelector(
        [this, roundID, attempt] {
          _checkTimers.erase(roundID);
          checkSubmission(roundID, attempt + 1);
        },
        delay);
  });
}

// Asks for the top rows and, when the player stands below them, a second time for the rows around
// the player. DONE gets one board with both parts, or nothing if either request fails.
void GameService::fetchBoard(const std::string& category, const std::string& scope, double dayStart, int limit,
                             BoardHandler done) {
  if (!isEnabled()) {
    foundation::RunLoop::main().post([done] { done(std::nullopt); });
    return;
  }
  std::string query = "/v1/leaderboards/" + escaped(category) + "?scope=" + scope + "&limit=" + std::to_string(limit);
  // Appended last, which the second request relies on when it cuts this query apart.
  if (scope == "today") query += "&day_start=" + std::to_string(static_cast<long long>(std::floor(dayStart)));
  auto unreachable = [done] {
    detail::trace("service board unreachable");
    done(std::nullopt);
  };
  request("GET", query, std::nullopt, [this, query, scope, done, unreachable](const Answer& answer) {
    if (answer.status != 200) return unreachable();
    SharedBoard board;
    board.top = entries(answer.body);
    if (auto it = answer.body.find("me"); it != answer.body.end() && it->is_object()) {
      auto rank = integer(*it, "rank");
      auto score = integer(*it, "score");
      // Only rank and score come from the answer; id and alias are filled in from the account.
      if (rank && score && *rank >= 1) board.me = SharedScore{static_cast<int>(*rank), _account.playerID, _account.alias, *score};
    }
    // With ten rows ending at rank 10, a player at 11 is below and one sharing rank 10 is not. A
    // player with a rank but no top rows counts as below.
    bool below = board.me && (board.top.empty() || board.me->rank > board.top.back().rank);
    if (!below) {
      detail::trace("service board " + scope);
      return done(board);
    }
    // Swaps the limit and keeps the rest: "?scope=today&limit=10&day_start=1700000000" becomes
    // "?scope=today&limit=3&around=me&day_start=1700000000". The other scopes have no day to carry
    // over.
    request("GET", query.substr(0, query.find("&limit=")) + "&limit=3&around=me" +
                       (scope == "today" ? query.substr(query.find("&day_start=")) : std::string()),
            std::nullopt, [scope, board, done, unreachable](const Answer& around) mutable {
              if (around.status != 200) return unreachable();
              board.aroundMe = entries(around.body);
              detail::trace("service board " + scope);
              done(board);
            });
  });
}

}  // namespace kit::services::games
