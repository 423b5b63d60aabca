#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests that need a real peer that
// misbehaves on cue: a handler per path writes whatever bytes it likes, stalls until the test opens a
// gate, or resets the connection. One thread accepts, one thread serves each connection; every
// response closes its connection. Every wait is bounded, and the destructor opens all gates and joins
// every thread.
//
// Shared by the network tests (tests/kit/net) and the file cache tests (tests/online).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace popsheet::test {

inline constexpr std::chrono::seconds kServerWaitLimit{10};

// Proxies from the environment would take 127.0.0.1 elsewhere. Cleared once, before the first
// server exists, so the environment never changes under a running transfer.
inline void clearProxyEnvironment() {
  static const bool cleared = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    return true;
  }();
  (void)cleared;
}

class LocalHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;  // as long as its Content-Length says (up to 1 MiB)

    // The first header named NAME (any case), or empty.
    std::string header(std::string_view name) const {
      for (auto& [n, v] : headers)
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
          return v;
      return {};
    }
  };

  // One connection, on its own server thread.
  class Exchange {
   public:
    const Request& request() const { return _request; }

    // False once the client has gone.
    bool send(std::string_view bytes) {
      while (!bytes.empty()) {
        ssize_t sent = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      }
      return true;
    }
    // A whole response with its length.
    void respond(int status, std::string_view body, std::string_view extraHeaders = "") {
      send(head(status, extraHeaders) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body));
    }
    // A response head without a length: the body runs until the connection closes.
    bool sendHead(int status, std::string_view extraHeaders = "") { return send(head(status, extraHeaders) + "\r\n"); }
    // Ends the connection with a reset instead of an orderly close.
    void reset() {
      linger hard{1, 0};
      ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      ::close(_fd);
      _fd = -1;
    }
    enum class Gate { Opened, ClientLeft, Closed };
    // Blocks until the test opens the server's gate, the client closes its end, or the server stops
    // (or the wait limit passes: Closed).
    Gate waitForGate() {
      auto deadline = std::chrono::steady_clock::now() + kServerWaitLimit;
      while (std::chrono::steady_clock::now() < deadline) {
        if (_server.waitForGateBriefly()) return Gate::Opened;
        if (_server.isStopping()) return Gate::Closed;
        if (clientHasLeft(0)) return Gate::ClientLeft;
      }
      return Gate::Closed;
    }
    // Blocks until the client closes its end (true), or the wait limit passes.
    bool waitForClientToLeave() {
      auto deadline = std::chrono::steady_clock::now() + kServerWaitLimit;
      while (std::chrono::steady_clock::now() < deadline)
        if (clientHasLeft(100)) return true;
      return false;
    }
    // Records NAME for waitForMark.
    void mark(const std::string& name) { _server.addMark(name); }

   private:
    friend class LocalHttpServer;
    Exchange(LocalHttpServer& server, int fd, Request request)
        : _server(server), _fd(fd), _request(std::move(request)) {}
    ~Exchange() {
      if (_fd >= 0) ::close(_fd);
    }
    // Whether the client has closed its end (or the connection broke), waiting up to WAITMS for news.
    bool clientHasLeft(int waitMs) {
      pollfd p{_fd, POLLIN, 0};
      int ready = ::poll(&p, 1, waitMs);
      if (ready < 0) return errno != EINTR;
      if (ready == 0) return false;
      char byte;
      ssize_t got = ::recv(_fd, &byte, 1, MSG_DONTWAIT);
      return got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
    }
    static std::string reasonPhrase(int status) {
      switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 401: return "Unauthorized";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 503: return "Service Unavailable";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
      }
    }
    static std::string head(int status, std::string_view extraHeaders) {
      return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
             "\r\nConnection: close\r\n" + std::string(extraHeaders);
    }

    LocalHttpServer& _server;
    int _fd;
    Request _request;
  };

  using Handler = std::function<void(Exchange&)>;

  LocalHttpServer() {
    clearProxyEnvironment();
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listener < 0) throw std::runtime_error("socket");
    int yes = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listener, 16) != 0)
      throw std::runtime_error("bind/listen");
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    if (::pipe(_stopPipe) != 0) throw std::runtime_error("pipe");
    _acceptor = std::thread([this] { acceptLoop(); });
  }

  ~LocalHttpServer() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _cv.notify_all();
    char byte = 0;
    [[maybe_unused]] auto wrote = ::write(_stopPipe[1], &byte, 1);
    _acceptor.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(_mutex);
      workers.swap(_workers);
    }
    for (auto& worker : workers) worker.join();
    ::close(_listener);
    ::close(_stopPipe[0]);
    ::close(_stopPipe[1]);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Serves PATH (the request target, query included) with HANDLER; unknown paths get a 404.
  void route(const std::string& path, Handler handler) {
    std::lock_guard lock(_mutex);
    _routes[path] = std::move(handler);
  }
  // Serves every path no route names (instead of a 404).
  void routeOthers(Handler handler) {
    std::lock_guard lock(_mutex);
    _others = std::move(handler);
  }
  // Shorthand: a fixed response.
  void serve(const std::string& path, int status, std::string body, std::string extraHeaders = "") {
    route(path, [status, body, extraHeaders](Exchange& e) { e.respond(status, body, extraHeaders); });
  }

  int port() const { return _port; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(_port); }
  std::string url(std::string_view path) const { return origin() + std::string(path); }

  std::vector<Request> requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
  }
  std::size_t requestCount() const {
    std::lock_guard lock(_mutex);
    return _requests.size();
  }

  void openGate() {
    {
      std::lock_guard lock(_mutex);
      _gateOpen = true;
    }
    _cv.notify_all();
  }
  // Blocks until a handler has called mark(NAME) (true) or the wait limit passes.
  bool waitForMark(const std::string& name) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, kServerWaitLimit, [&] { return _marks.count(name) > 0; });
  }

 private:
  bool waitForGateBriefly() {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return _gateOpen || _stopping; }) && _gateOpen;
  }
  bool isStopping() {
    std::lock_guard lock(_mutex);
    return _stopping;
  }
  void addMark(const std::string& name) {
    {
      std::lock_guard lock(_mutex);
      _marks.insert(name);
    }
    _cv.notify_all();
  }

  void acceptLoop() {
    for (;;) {
      pollfd fds[2] = {{_listener, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(_mutex);
      if (_stopping) {
        ::close(fd);
        return;
      }
      _workers.emplace_back([this, fd] { serveConnection(fd); });
    }
  }

  static std::optional<Request> readRequest(int fd) {
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + kServerWaitLimit;
    while (data.find("\r\n\r\n") == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline || data.size() > 65536) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return std::nullopt;
      data.append(buffer, static_cast<std::size_t>(got));
    }
    Request request;
    std::size_t lineEnd = data.find("\r\n");
    std::string first = data.substr(0, lineEnd);
    std::size_t a = first.find(' '), b = first.rfind(' ');
    if (a == std::string::npos || b == a) return std::nullopt;
    request.method = first.substr(0, a);
    request.target = first.substr(a + 1, b - a - 1);
    request.version = first.substr(b + 1);
    std::size_t pos = lineEnd + 2;
    for (;;) {
      std::size_t end = data.find("\r\n", pos);
      if (end == std::string::npos || end == pos) break;
      std::string line = data.substr(pos, end - pos);
      std::size_t colon = line.find(':');
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
      request.headers.emplace_back(line.substr(0, colon), value);
      pos = end + 2;
    }
    std::size_t length = std::min<std::size_t>(std::strtoul(request.header("Content-Length").c_str(), nullptr, 10),
                                               1u << 20);
    request.body = data.substr(data.find("\r\n\r\n") + 4);
    while (request.body.size() < length) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return std::nullopt;
      request.body.append(buffer, static_cast<std::size_t>(got));
    }
    request.body.resize(std::min(request.body.size(), length));
    return request;
  }

  void serveConnection(int fd) {
    auto request = readRequest(fd);
    if (!request) {
      ::close(fd);
      return;
    }
    Handler handler;
    {
      std::lock_guard lock(_mutex);
      _requests.push_back(*request);
      auto it = _routes.find(request->target);
      if (it != _routes.end()) handler = it->second;
      else handler = _others;
    }
    Exchange exchange(*this, fd, std::move(*request));
    if (handler) {
      handler(exchange);
    } else {
      exchange.respond(404, "not here");
    }
  }

  int _listener = -1;
  int _stopPipe[2] = {-1, -1};
  int _port = 0;
  std::thread _acceptor;
  mutable std::mutex _mutex;
  std::condition_variable _cv;
  bool _stopping = false;
  bool _gateOpen = false;
  std::set<std::string> _marks;
  std::map<std::string, Handler> _routes;
  Handler _others;
  std::vector<Request> _requests;
  std::vector<std::thread> _workers;
};

// A port on 127.0.0.1 that refuses connections: bound for the object's lifetime (so nobody else takes
// it) but never listening.
class RefusingPort {
 public:
  RefusingPort() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(_fd); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(_port) + std::string(path); }

 private:
  int _fd = -1;
  int _port = 0;
};

}  // namespace popsheet::test
