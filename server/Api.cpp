/*
 * Answers the HTTP requests of the score service: players, achievements, rounds with their
 * records, and leaderboards. handle() is the way in: it applies the address limit, calls route(),
 * turns exceptions into error responses, then adds the shared headers and records the metric.
 * route() splits the target and tries each method and path in turn; routes that need a player go
 * through authenticate() and the player limit before they read the body. A submitted record is
 * stored and queued here, and its outcome is read back later from the round's row. The limits,
 * known tokens, histograms and metrics live in the Api object and carry over between requests.
 */
#include "server/Api.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>

#include "server/Leaderboard.h"
#include "verify/RoundVerifier.h"

namespace popsheet::server {

using nlohmann::json;

namespace {

// Every failure body has this one shape, {"error": {"code": ..., "message": ...}}: the code is a
// fixed word for programs, the message is text for people.
HttpResponse error(int status, std::string_view code, std::string_view message) {
  HttpResponse r;
  r.status = status;
  r.body = json{{"error", {{"code", code}, {"message", message}}}}.dump();
  return r;
}

HttpResponse ok(int status, const json& body) {
  HttpResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

// Takes the whole text or nothing: "12x", "+5", an empty text and a number beyond 64 bits all give
// nullopt. A leading minus is accepted, so callers check the range themselves.
std::optional<std::int64_t> parseInt(std::string_view text) {
  std::int64_t value;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Turns "%41+b" into "A b". A percent sign without two hex digits after it is kept as it stands,
// so "%zz" comes out unchanged.
std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 3 <= text.size()) {
      unsigned value = 0;
      auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (ec == std::errc() && end == text.data() + i + 3) {
        out += static_cast<char>(value);
        // Two steps here and one from the loop pass over the three characters of the escape.
        i += 2;
        continue;
      }
    }
    out += text[i] == '+' ? ' ' : text[i];
  }
  return out;
}

struct Target {
  std::vector<std::string> segments;
  std::map<std::string, std::string> query;
};

// Splits first and decodes afterwards, so an encoded slash or ampersand stays inside its segment
// or value. Empty segments are dropped: "/v1//players/" gives "v1" and "players".
Target splitTarget(std::string_view target) {
  Target t;
  std::string_view path = target.substr(0, target.find('?'));
  if (auto q = target.find('?'); q != std::string_view::npos) {
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
      std::string_view pair = rest.substr(0, rest.find('&'));
      // Moves past the pair and its ampersand; when no ampersand is left the rest becomes empty
      // and the loop ends.
      rest = pair.size() < rest.size() ? rest.substr(pair.size() + 1) : std::string_view{};
      auto eq = pair.find('=');
      std::string key = percentDecode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1));
      // emplace keeps the first value of a repeated key, so "limit=5&limit=9" reads as 5. A key
      // without an equals sign gets an empty value.
      t.query.emplace(std::move(key), std::move(value));
    }
  }
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    std::string_view segment = path.substr(0, path.find('/'));
    t.segments.push_back(percentDecode(segment));
    path.remove_prefix(segment.size());
  }
  return t;
}

// Writes bytes in PostgreSQL's hex input form for bytea: the bytes 10 and 255 become "\x0aff".
std::string hexBytea(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\\x";
  // Read as unsigned char, because a negative char would shift to an index outside the sixteen
  // digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Seven days in microseconds, 604800000000, the unit of the time windows below.
constexpr std::int64_t kWeek = 7LL * 24 * 3600 * 1000000;

// The window of a scope, or a problem. "today" needs the player's local midnight.
std::optional<Window> windowFor(const std::string& scope, const std::map<std::string, std::string>& query,
                                std::int64_t now, std::string& problem) {
  // The window has no lower bound, so only its end at now limits it.
  if (scope == "all") return Window{std::nullopt, now};
  if (scope == "week") return Window{now - kWeek, now, true};
  if (scope == "today") {
    auto it = query.find("day_start");
    // A missing day_start and one that is not a number both end up empty and are refused alike.
    // The value is in seconds, while now is in microseconds, hence the factor of 1000000 below.
    auto start = it == query.end() ? std::nullopt : parseInt(it->second);
    // A local midnight lies within a day (and a few hours of zones) of now.
    if (!start || *start * 1000000 > now || now - *start * 1000000 > 50LL * 3600 * 1000000) {
      problem = "today needs day_start, the unix time of the player's local midnight in the last 50 hours";
      return std::nullopt;
    }
    return Window{*start * 1000000, now};
  }
  problem = "scope is one of today, week, all";
  return std::nullopt;
}

// The player id goes out as text, since JSON readers that hold numbers as doubles cannot keep
// every integer above 2^53.
json entryJson(const Entry& e) {
  return {{"rank", e.rank},     {"player_id", std::to_string(e.playerId)}, {"alias", e.alias},
          {"score", e.score},   {"reported_at", e.reportedAt}};
}

}  // namespace

Api::Api(ApiOptions options)
    : _options(std::move(options)),
      _addressLimit(_options.addressRate, _options.addressBurst),
      _playerLimit(_options.playerRate, _options.playerBurst),
      _histograms(static_cast<std::int64_t>(_options.rankCacheMillis) * 1000) {
  // Without a connection string no background refresh is started.
  if (!_options.conninfo.empty()) _histograms.refreshInBackground(_options.conninfo);
}

// Finds the player behind a bearer token, or nothing when the header is malformed or the token
// unknown. The token is hashed first; the hash is looked up among the known tokens, and only a
// miss there goes to the database.
std::optional<Api::Player> Api::authenticate(Connection& db, const HttpRequest& request) {
  constexpr std::string_view prefix = "Bearer ";
  if (!request.authorization.starts_with(prefix)) return std::nullopt;
  std::string_view token = std::string_view(request.authorization).substr(prefix.size());
  // Checked before hashing, so an oversized header costs neither a hash nor a query.
  if (token.empty() || token.size() > 128) return std::nullopt;
  std::string hash = sha256(token);
  auto now = std::chrono::steady_clock::now();
  if (auto known = _tokens.find(hash, now)) return Player{*known};
  Result r = db.exec("SELECT id, encode(token_hash, 'hex') FROM players WHERE token_hash = $1::bytea", {hexBytea(hash)});
  if (r.rows() != 1) return std::nullopt;
  // The index found the row by its hash; the comparison that decides is the constant-time one.
  if (!constantTimeEqual(r.text(0, 1), hexBytea(hash).substr(2))) return std::nullopt;
  // Stored only after a match; an unknown token is looked up in the database again each time it is
  // sent.
  _tokens.store(hash, r.integer(0, 0), now);
  return Player{r.integer(0, 0)};
}

// Runs one request from limit to metric. route() reports through its reference arguments which
// route it chose, so the metric has the right name even when the route throws halfway.
HttpResponse Api::handle(Connection& db, const HttpRequest& request) {
  auto started = std::chrono::steady_clock::now();
  // Stays "unknown" when no route matches, which keeps arbitrary request paths out of the metric
  // names.
  std::string routeName = "unknown";
  std::optional<Player> player;
  HttpResponse response;
  // Zero admits the request; any other value is the wait sent as Retry-After. A request refused
  // here never reaches the database.
  if (int wait = _addressLimit.admit(request.address)) {
    response = error(429, "rate_limited", "too many requests from this address");
    response.headers.emplace_back("Retry-After", std::to_string(wait));
    routeName = "limited";
  } else {
    // The routes do not catch database failures themselves. A DatabaseError ends here as a 503
    // with a one-second retry hint, other standard exceptions as a 500, and the exception's own
    // text is not sent to the client.
    try {
      response = route(db, request, routeName, player);
    } catch (const DatabaseError&) {
      response = error(503, "database_unavailable", "the database cannot be reached; try again");
      response.headers.emplace_back("Retry-After", "1");
    } catch (const std::exception&) {
      response = error(500, "internal_error", "the request could not be handled");
    }
  }
  // CORS: only the configured origins, named back exactly; never a wildcard.
  if (!request.origin.empty()) {
    for (const auto& allowed : _options.corsOrigins) {
      if (allowed == request.origin) {
        response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
        response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
        response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
        response.headers.emplace_back("Access-Control-Max-Age", "600");
        break;
      }
    }
    // Sent even when the origin is not on the list, because the answer differs by origin and a
    // cache must not give one origin's headers to another.
    response.headers.emplace_back("Vary", "Origin");
  }
  response.headers.emplace_back("Cache-Control", "no-store");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Observed last, so refused and failed requests count too and the time covers everything above.
  _metrics.observe(routeName, response.status,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return response;
}

HttpResponse Api::route(Connection& db, const HttpRequest& request, std::string& routeName,
                        std::optional<Player>& player) {
  Target target = splitTarget(request.target);
  const auto& seg = target.segments;
  const std::string& method = request.method;

  // Answered before any path or token check, because browsers send the preflight without the
  // Authorization header. handle() adds the headers that allow the origin.
  if (method == "OPTIONS") {
    routeName = "preflight";
    HttpResponse r;
    r.status = 204;
    return r;
  }
  if (seg.size() == 1 && method == "GET") {
    // Does not touch the database, so it stays ok while the database is down; readyz is the one
    // that turns to 503 then.
    if (seg[0] == "healthz") {
      routeName = "healthz";
      return ok(200, {{"status", "ok"}});
    }
    if (seg[0] == "readyz") {
      routeName = "readyz";
      return db.healthy() ? ok(200, {{"status", "ready"}}) : error(503, "database_unavailable", "no database");
    }
    if (seg[0] == "metrics") {
      routeName = "metrics";
      // The queue depth and the outcomes are queried afresh at each scrape, so they describe the
      // whole database, unlike the request metrics gathered in this object.
      std::string extra =
          "# HELP popsheet_verification_queue_depth Records waiting for verification.\n"
          "# TYPE popsheet_verification_queue_depth gauge\n"
          "popsheet_verification_queue_depth " +
          db.exec("SELECT count(*) FROM jobs").text(0, 0) +
          "\n# HELP popsheet_verifications_total Verifications by outcome (verified, or the reason of a rejection).\n"
          "# TYPE popsheet_verifications_total counter\n";
      Result outcomes = db.exec("SELECT outcome, sum(n)::bigint FROM verification_outcomes GROUP BY outcome ORDER BY outcome");
      for (int i = 0; i < outcomes.rows(); ++i) {
        extra += "popsheet_verifications_total{outcome=\"" + outcomes.text(i, 0) + "\"} " + outcomes.text(i, 1) + "\n";
      }
      HttpResponse r;
      r.contentType = "text/plain; version=0.0.4";
      r.body = _metrics.render(extra);
      return r;
    }
  }
  // The emptiness test comes first, since the path "/" has no segments and seg[0] would not exist.
  if (seg.empty() || seg[0] != "v1") {
    return error(404, "not_found", "no such resource");
  }

  // Returns the response to send when the request is refused, or nothing when it may go on; then
  // player is set for the rest of the route. The player limit is counted after authentication, so
  // a bad token uses up only the address limit.
  auto requirePlayer = [&]() -> std::optional<HttpResponse> {
    player = authenticate(db, request);
    if (!player) {
      return request.authorization.empty() ? error(401, "missing_token", "an Authorization: Bearer token is needed")
                                           : error(401, "unknown_player", "the token belongs to no player");
    }
    if (int wait = _playerLimit.admit("p" + std::to_string(player->id))) {
      HttpResponse r = error(429, "rate_limited", "too many requests from this player");
      r.headers.emplace_back("Retry-After", std::to_string(wait));
      return r;
    }
    return std::nullopt;
  };
  // Returns the parsed body, or fills failure and returns nothing, so callers return failure at
  // once. An oversized body gives 413, any other problem 400.
  auto body = [&](HttpResponse& failure) -> std::optional<json> {
    ParsedBody parsed = parseBody(request.body);
    if (!parsed.json) failure = error(request.body.size() > kMaxBodyBytes ? 413 : 400, "invalid_body", parsed.problem);
    return parsed.json;
  };
  HttpResponse failure;

  // POST /v1/players
  if (seg.size() == 2 && seg[1] == "players" && method == "POST") {
    // Needs no token, since this is the call that hands one out. An empty body is allowed and
    // leaves the alias empty.
    routeName = "create_player";
    std::string alias;
    if (!request.body.empty()) {
      auto b = body(failure);
      if (!b) return failure;
      if (b->contains("alias")) {
        if (!(*b)["alias"].is_string()) return error(400, "invalid_alias", "alias is a string");
        alias = (*b)["alias"].get<std::string>();
        if (auto problem = aliasProblem(alias); !problem.empty()) return error(400, "invalid_alias", problem);
      }
    }
    // Only the hash is stored, and the token itself appears just in this answer, so a client that
    // loses it cannot get it back.
    std::string token = newToken();
    Result r = db.exec("INSERT INTO players (token_hash, alias) VALUES ($1::bytea, $2) RETURNING id",
                       {hexBytea(sha256(token)), alias});
    return ok(201, {{"player_id", r.text(0, 0)}, {"token", token}});
  }
  // PUT /v1/players/me
  if (seg.size() == 3 && seg[1] == "players" && seg[2] == "me" && method == "PUT") {
    routeName = "update_player";
    if (auto denied = requirePlayer()) return *denied;
    auto b = body(failure);
    if (!b) return failure;
    // Unlike at creation, the alias is required here. contains() is asked first because [] on a
    // changeable JSON object would add the missing key.
    if (!b->contains("alias") || !(*b)["alias"].is_string()) return error(400, "invalid_alias", "alias is a string");
    std::string alias = (*b)["alias"].get<std::string>();
    if (auto problem = aliasProblem(alias); !problem.empty()) return error(400, "invalid_alias", problem);
    db.exec("UPDATE players SET alias = $2 WHERE id = $1", {std::to_string(player->id), alias});
    return ok(200, {{"player_id", std::to_string(player->id)}, {"alias", alias}});
  }
  // GET /v1/players/me/achievements
  if (seg.size() == 4 && seg[1] == "players" && seg[2] == "me" && seg[3] == "achievements" && method == "GET") {
    routeName = "list_achievements";
    if (auto denied = requirePlayer()) return *denied;
    Result r = db.exec(
        "SELECT identifier, percent, completed FROM achievements WHERE player_id = $1 ORDER BY identifier",
        {std::to_string(player->id)});
    // Made an array explicitly, so a player without achievements gets [] and not null.
    json list = json::array();
    for (int i = 0; i < r.rows(); ++i) {
      list.push_back({{"identifier", r.text(i, 0)}, {"percent", r.real(i, 1)}, {"completed", r.boolean(i, 2)}});
    }
    return ok(200, {{"achievements", list}});
  }
  // POST /v1/achievements
  if (seg.size() == 2 && seg[1] == "achievements" && method == "POST") {
    routeName = "report_achievement";
    if (auto denied = requirePlayer()) return *denied;
    auto b = body(failure);
    if (!b) return failure;
    if (!b->contains("identifier") || !(*b)["identifier"].is_string() ||
        !validIdentifier((*b)["identifier"].get<std::string>())) {
      return error(400, "invalid_identifier", "identifier is a reverse-domain identifier");
    }
    if (!b->contains("percent") || !(*b)["percent"].is_number() || !std::isfinite((*b)["percent"].get<double>()) ||
        (*b)["percent"].get<double>() < 0) {
      return error(400, "invalid_percent", "percent is a number from 0");
    }
    // Reports above 100 count as complete; the kept percentage never passes 100.
    double percent = std::min(100.0, (*b)["percent"].get<double>());
    std::string identifier = (*b)["identifier"].get<std::string>();
    // A report can raise the stored percentage but not lower it: with 60 stored, a report of 40
    // leaves 60. Completed stays true once set. The answer carries the stored values, which can
    // differ from the reported ones.
    Result r = db.exec(
        "INSERT INTO achievements (player_id, identifier, percent, completed) VALUES ($1, $2, $3, $3::float8 >= 100)"
        " ON CONFLICT (player_id, identifier) DO UPDATE SET"
        "   percent = GREATEST(achievements.percent, EXCLUDED.percent),"
        "   completed = achievements.completed OR EXCLUDED.completed, updated_at = now()"
        " RETURNING percent, completed",
        {std::to_string(player->id), identifier, std::to_string(percent)});
    return ok(200, {{"identifier", identifier}, {"percent", r.real(0, 0)}, {"completed", r.boolean(0, 1)}});
  }
  // POST /v1/rounds
  if (seg.size() == 2 && seg[1] == "rounds" && method == "POST") {
    routeName = "issue_round";
    if (auto denied = requirePlayer()) return *denied;
    auto b = body(failure);
    if (!b) return failure;
    if (!b->contains("category") || !(*b)["category"].is_string() ||
        !validIdentifier((*b)["category"].get<std::string>())) {
      return error(400, "invalid_category", "category is a reverse-domain identifier");
    }
    // Kept as text and cast to numeric, because an unsigned 64-bit value can pass the largest
    // bigint, 9223372036854775807. The client gets the same digits, unrounded.
    std::string seed = std::to_string(randomU64());
    std::string rules(verify::rulesVersion());
    Result r = db.exec(
        "INSERT INTO rounds (player_id, category, seed, rules_version, expires_at)"
        " VALUES ($1, $2, $3::numeric, $4, now() + $5::int * interval '1 second')"
        " RETURNING id, to_char(expires_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')",
        {std::to_string(player->id), (*b)["category"].get<std::string>(), seed, rules,
         std::to_string(_options.roundLifetimeSeconds)});
    return ok(201, {{"round_id", r.text(0, 0)}, {"seed", seed}, {"rules_version", rules}, {"expires_at", r.text(0, 1)}});
  }
  // PUT /v1/rounds/{id}/record and GET /v1/rounds/{id}
  if ((seg.size() == 4 && seg[1] == "rounds" && seg[3] == "record" && method == "PUT") ||
      (seg.size() == 3 && seg[1] == "rounds" && method == "GET")) {
    // The condition above lets through four segments only for the record's PUT, so the count alone
    // tells the two requests apart.
    bool submit = seg.size() == 4;
    routeName = submit ? "submit_record" : "round_state";
    if (auto denied = requirePlayer()) return *denied;
    auto roundId = parseInt(seg[2]);
    if (!roundId || *roundId <= 0) return error(404, "unknown_round", "no such round");
    // Rebuilt from the parsed number, so "007" is queried and answered as "7".
    std::string id = std::to_string(*roundId);

    // The round's state, its score and ranks when verified; unknown when it is another player's.
    auto state = [&](int status) -> HttpResponse {
      Result r = db.exec(
          "SELECT r.state, r.score, r.reason, r.category, s.reported_at::text FROM rounds r"
          " LEFT JOIN scores s ON s.round_id = r.id WHERE r.id = $1 AND r.player_id = $2",
          {id, std::to_string(player->id)});
      if (r.rows() == 0) return error(404, "unknown_round", "no such round");
      // A round still waiting for its record is shown as "pending" too, so a client cannot tell
      // "issued" from queued by this field.
      json out = {{"round_id", id}, {"state", r.text(0, 0) == "issued" ? "pending" : r.text(0, 0)}};
      // The left join keeps a round that has no score row. Such a round is answered with its state
      // alone, without score or ranks.
      if (r.text(0, 0) == "verified" && !r.isNull(0, 4)) {
        int score = static_cast<int>(r.integer(0, 1));
        std::int64_t now = nowMicros();
        std::string category = r.text(0, 3), reported = r.text(0, 4);
        // "today" from the player's midnight when the request names it, otherwise from UTC midnight.
        std::int64_t dayStart = now / (86400LL * 1000000) * (86400LL * 1000000);
        // A day_start that is unreadable or out of range is ignored here and UTC midnight stands,
        // whereas the leaderboard route refuses it with a 400.
        if (auto it = target.query.find("day_start"); it != target.query.end()) {
          if (auto v = parseInt(it->second); v && *v * 1000000 <= now && now - *v * 1000000 <= 50LL * 3600 * 1000000) {
            dayStart = *v * 1000000;
          }
        }
        // All three windows end at the same now. Their order, today, week, all, must match the
        // indexes read from ranks below.
        std::vector<Leaderboard> boards{Leaderboard(db, category, {dayStart, now}, &_histograms),
                                        Leaderboard(db, category, {now - kWeek, now, true}, &_histograms),
                                        Leaderboard(db, category, {std::nullopt, now}, &_histograms)};
        std::vector<std::int64_t> ranks = Leaderboard::ranksOf(boards, score, reported, *roundId);
        out["score"] = score;
        out["ranks"] = {{"today", ranks[0]}, {"week", ranks[1]}, {"all", ranks[2]}};
      }
      if (r.text(0, 0) == "rejected") out["reason"] = r.text(0, 2);
      return ok(status, out);
    };

    // The GET ends here; everything after this belongs to the submission.
    if (!submit) return state(200);

    auto b = body(failure);
    if (!b) return failure;
    if (!b->contains("record") || !(*b)["record"].is_string()) {
      return error(400, "invalid_record", "record is the record file's text");
    }
    std::string record = (*b)["record"].get<std::string>();
    if (record.size() > kMaxRecordBytes) return error(413, "record_too_large", "a record is at most 256 KiB");
    // The digest tells a repeated submission of the same record from a different record for the
    // same round.
    std::string digest = verify::recordDigest(record);
    // One statement, so one round trip and one commit: the round locked, then the record, its job
    // and the round's state together, unless the round is another player's, expired, or recorded.
    Result r = db.exec(
        "WITH r AS (SELECT player_id, expires_at < now() AS expired FROM rounds WHERE id = $1 FOR UPDATE),"
        " existing AS (SELECT digest FROM records WHERE round_id = $1),"
        " ins AS (INSERT INTO records (round_id, digest, body)"
        "         SELECT $1, $3, $4 FROM r WHERE r.player_id = $2 AND NOT r.expired AND NOT EXISTS (SELECT 1 FROM existing)"
        "         ON CONFLICT (round_id) DO NOTHING RETURNING round_id),"
        " job AS (INSERT INTO jobs (round_id) SELECT round_id FROM ins),"
        " upd AS (UPDATE rounds SET state = 'pending' WHERE id IN (SELECT round_id FROM ins))"
        " SELECT (SELECT player_id FROM r), (SELECT expired FROM r), (SELECT digest FROM existing),"
        "        (SELECT count(*) FROM ins)",
        {id, std::to_string(player->id), digest, record});
    // Another player's round is as unknown as a round that does not exist.
    if (r.isNull(0, 0) || r.integer(0, 0) != player->id) return error(404, "unknown_round", "no such round");
    // A count of 1 means this request stored the record and queued its job. The status is 202
    // because the verification is still to come.
    if (r.integer(0, 3) == 1) return ok(202, {{"round_id", id}, {"state", "pending"}});
    std::string existing = r.isNull(0, 2) ? "" : r.text(0, 2);
    if (existing.empty()) {
      // The same round sent twice at one instant: the other statement's record was not in this
      // one's snapshot; it is now.
      Result again = db.exec("SELECT digest FROM records WHERE round_id = $1", {id});
      if (again.rows() == 1) existing = again.text(0, 0);
    }
    // Resending the same record is harmless: a client that lost the first answer gets the round's
    // present state with a 200. Different text for the same round gets a 409, and the first record
    // stays.
    if (!existing.empty()) {
      if (existing != digest) return error(409, "round_already_recorded", "this round has another record");
      return state(200);
    }
    // Tested after the existing record, so a resend that arrives past the expiry still gets the
    // round's state and not a 410.
    if (r.boolean(0, 1)) return error(410, "round_expired", "the round's seed has expired");
    // What remains is a live round of this player for which nothing was inserted and no record was
    // found; the client may send it again.
    return error(503, "database_unavailable", "the record could not be stored; try again");
  }
  // GET /v1/leaderboards/{category}
  if (seg.size() == 3 && seg[1] == "leaderboards" && method == "GET") {
    routeName = "leaderboard";
    const std::string& category = seg[2];
    if (!validIdentifier(category)) return error(400, "invalid_category", "category is a reverse-domain identifier");
    auto q = [&](const char* key) -> const std::string* {
      auto it = target.query.find(key);
      return it == target.query.end() ? nullptr : &it->second;
    };
    std::string scope = q("scope") ? *q("scope") : "all";
    std::string problem;
    // Read once, so the checks on day_start and the end of the window use the same instant.
    std::int64_t now = nowMicros();
    auto window = windowFor(scope, target.query, now, problem);
    if (!window) return error(400, "invalid_scope", problem);
    int limit = 25;
    if (q("limit")) {
      auto v = parseInt(*q("limit"));
      if (!v || *v < 1 || *v > 100) return error(400, "invalid_limit", "limit is 1 to 100");
      limit = static_cast<int>(*v);
    }
    // At most one of the three may be given; with none of them the page starts at rank 1.
    int positions = (q("after") ? 1 : 0) + (q("before") ? 1 : 0) + (q("around") ? 1 : 0);
    if (positions > 1) return error(400, "invalid_position", "one of after, before, around");
    // The player is optional here, but a token that is sent must be good.
    if (!request.authorization.empty() || q("around")) {
      if (auto denied = requirePlayer()) return *denied;
    }
    Leaderboard board(db, category, *window, &_histograms);
    std::optional<Best> me;
    // Looked up on the same board, so the player's rank belongs to the scope asked for, not to all
    // time.
    if (player) me = board.best(player->id);
    std::int64_t first = 1;
    if (q("after")) {
      auto v = parseInt(*q("after"));
      if (!v || *v < 0) return error(400, "invalid_position", "after is a rank");
      // After rank 25 the page starts at 26, so a client can pass the last rank it has seen.
      first = *v + 1;
    } else if (q("before")) {
      auto v = parseInt(*q("before"));
      if (!v || *v < 1) return error(400, "invalid_position", "before is a rank");
      // The page ends just above the given rank. With limit 25, before 30 gives ranks 5 to 29.
      // Before 10 would start at -15, so it starts at 1 and the limit shrinks to 9, which keeps
      // rank 10 itself out.
      first = std::max<std::int64_t>(1, *v - limit);
      limit = static_cast<int>(std::min<std::int64_t>(limit, *v - first));
    } else if (q("around")) {
      if (*q("around") != "me") return error(400, "invalid_position", "around is me");
      // Puts the player near the middle: rank 40 with limit 25 starts at 28 and runs to 52, while
      // rank 5 starts at 1. A player without a score in this window gets the top of the board.
      if (me) first = std::max<std::int64_t>(1, me->rank - limit / 2);
    }
    json entries = json::array();
    for (const auto& e : board.page(first, limit)) entries.push_back(entryJson(e));
    // "me" stays null for a request without a token and for a player who has no score in the
    // window.
    json out = {{"scope", scope}, {"entries", entries}, {"me", nullptr}};
    if (me) {
      json mine = json::object();
      mine["rank"] = me.value().rank;
      mine["score"] = me.value().score;
      out["me"] = std::move(mine);
    }
    return ok(200, out);
  }
  // A known path with the wrong method ends here as well, so it gets a 404 and not a 405.
  return error(404, "not_found", "no such resource");
}

}  // namespace popsheet::server
