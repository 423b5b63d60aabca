#pragma once
// The service's HTTP API, apart from the HTTP library: a request in, a response out. Every answer is
// JSON (the metrics are Prometheus text); an error is {"error": {"code", "message"}} with a stable
// code. One Api serves all of a process's threads; each thread brings its own database connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "server/Metrics.h"
#include "server/Security.h"

namespace popsheet::server {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query
  std::string authorization;
  std::string origin;
  std::string body;
  std::string address;  // the client's, for its rate limit
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ApiOptions {
  std::vector<std::string> corsOrigins;  // origins allowed to call from a browser; none by default
  double addressRate = 50, addressBurst = 100;  // requests a second per client address (0: no limit)
  double playerRate = 10, playerBurst = 30;     // requests a second per player
  int roundLifetimeSeconds = 3600;              // a round's seed expires this long after issue
};

// The largest body accepted, and the deepest JSON nesting: a record is at most 256 KiB, escaped.
constexpr std::size_t kMaxBodyBytes = 640 * 1024;
constexpr int kMaxJsonDepth = 8;
constexpr std::size_t kMaxRecordBytes = 256 * 1024;

// A body as a JSON object, or why not (too deep, not JSON, not an object).
struct ParsedBody {
  std::optional<nlohmann::json> json;
  std::string problem;
};
ParsedBody parseBody(std::string_view body);

// Categories and achievement identifiers: reverse-domain identifiers, 1 to 128 of [A-Za-z0-9._-].
bool validIdentifier(std::string_view text);

class Api {
 public:
  explicit Api(ApiOptions options);

  HttpResponse handle(Connection& db, const HttpRequest& request);
  Metrics& metrics() { return _metrics; }

 private:
  struct Player {
    std::int64_t id;
  };
  HttpResponse route(Connection& db, const HttpRequest& request, std::string& routeName,
                     std::optional<Player>& player);
  std::optional<Player> authenticate(Connection& db, const HttpRequest& request);

  ApiOptions _options;
  Metrics _metrics;
  RateLimiter _addressLimit;
  RateLimiter _playerLimit;
};

}  // namespace popsheet::server
