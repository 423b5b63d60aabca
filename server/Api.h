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
#include "server/Leaderboard.h"
#include "server/Metrics.h"
#include "server/RequestBody.h"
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
  int rankCacheMillis = 1000;                   // how long a window's value counts are reused (0: never)
  std::string conninfo;  // where the boards' value counts are summed again in the background (none: by the reads)
};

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
  TokenCache _tokens;
  HistogramCache _histograms;
};

}  // namespace popsheet::server
