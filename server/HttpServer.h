#pragma once
// HTTP/1.1 on Boost.Beast: one event loop per thread, keep-alive connections, a cap on the header and the body, a deadline on
// every read and write, and a graceful stop (SIGTERM or SIGINT: stop accepting, finish the requests
// in flight, close idle connections). THREADS threads serve; each keeps its own database connection,
// and a request's statements run on the thread that read it.

#include <string>

#include "server/Api.h"

namespace popsheet::server {

struct HttpOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8080;
  int threads = 16;
  std::string conninfo;
};

// Serves until a stop signal, then returns once the requests in flight are answered (or 10 s
// later at most). Prints "listening on http://ADDRESS:PORT" when it accepts.
int serveHttp(Api& api, const HttpOptions& options);

}  // namespace popsheet::server
