/*
 * Reads HTTP requests from TCP connections, has the Api answer them and writes the answers back.
 * The calling thread also accepts connections and waits for the stop signals. A connection goes
 * round read, onRead and write until an error, a timeout, the client or a stop ends it; its
 * pending handler holds the shared_ptr that keeps it alive. The threads share a stop flag and,
 * under a mutex, the set of live connections, which tells a shutdown when it can end early.
 */
#include "server/HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kit/foundation/Log.h"

namespace popsheet::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Session;

struct Shared {
  Shared(Api& a, std::string c) : api(a), conninfo(std::move(c)) {}
  Api& api;
  std::string conninfo;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  // Weak, so the set keeps no connection alive. owner_less compares control blocks, so ~Session
  // still finds its entry although the pointer has expired by then.
  std::set<std::weak_ptr<Session>, std::owner_less<std::weak_ptr<Session>>> sessions;
  asio::io_context* io = nullptr;  // the first thread's: the acceptor, the signals, the deadline
  asio::steady_timer* deadline = nullptr;

  // Once stopping, the last connection to close ends the wait for the deadline.
  void sessionGone() {
    // Called with the mutex held, which reading sessions needs. The timer belongs to the first
    // thread, so the cancel is posted there, where it cannot overtake the signal handler that
    // starts the wait.
    if (stopping && sessions.empty()) asio::post(*io, [t = deadline] { t->cancel(); });
  }
};

// Made at a thread's first request; CONNINFO is ignored after that. Requests of one thread never
// overlap on it, since handle() blocks the thread until it returns.
Connection& threadConnection(const std::string& conninfo) {
  thread_local std::unique_ptr<Connection> connection;
  if (!connection) connection = std::make_unique<Connection>(conninfo);
  return *connection;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Shared& shared) : _stream(std::move(socket)), _shared(shared) {}

  void start() {
    {
      std::lock_guard lock(_shared.mutex);
      _shared.sessions.insert(weak_from_this());
    }
    // The accept handler runs on the first thread; reading has to start on the connection's own.
    asio::dispatch(_stream.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // Closes the connection if it is waiting for a request; one that is answering closes after it.
  void closeIfIdle() {
    // _busy and the socket belong to the connection's thread, so the check is posted there. A
    // half-received request counts as idle and is cut off. Closing fails the pending read, whose
    // handler then lets go of the session.
    asio::post(_stream.get_executor(), [self = shared_from_this()] {
      if (!self->_busy) {
        beast::error_code ignored;
        self->_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        self->_stream.socket().close(ignored);
      }
    });
  }

  ~Session() {
    std::lock_guard lock(_shared.mutex);
    _shared.sessions.erase(weak_from_this());
    _shared.sessionGone();
  }

 private:
  void read() {
    _busy = false;
    if (_shared.stopping) return close();
    // A parser serves one message. _buffer stays, since it may already hold the start of the next
    // request.
    _parser.emplace();
    _parser->header_limit(8 * 1024);
    _parser->body_limit(kMaxBodyBytes);
    // Covers the wait on a kept-alive connection as well as the arrival of the whole request.
    _stream.expires_after(std::chrono::seconds(30));
    http::async_read(_stream, _buffer, *_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
      _busy = true;
      HttpResponse r;
      r.status = ec == http::error::body_limit ? 413 : 431;
      r.body = R"({"error":{"code":"request_too_large","message":"the request is too large"}})";
      // The client may still be sending the rest: closing now would reset the connection and take
      // the answer with it, so what it sends is read and dropped after the answer (a little of it).
      _drain = true;
      return write(r, false);
    }
    if (ec) return close();
    _busy = true;
    auto& message = _parser->get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.authorization = std::string(message[http::field::authorization]);
    request.origin = std::string(message[http::field::origin]);
    request.body = std::move(message.body());
    beast::error_code endpointError;
    auto remote = _stream.socket().remote_endpoint(endpointError);
    request.address = endpointError ? "" : remote.address().to_string();
    bool keepAlive = message.keep_alive();
    HttpResponse response = _shared.api.handle(threadConnection(_shared.conninfo), request);
    // stopping is looked at after handle(), so a stop that came meanwhile makes this the
    // connection's last answer.
    write(response, keepAlive && !_shared.stopping);
  }

  void write(const HttpResponse& r, bool keepAlive) {
    // async_write keeps only a reference to the response, so the handler owns it until it is sent.
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<unsigned>(r.status));
    response->set(http::field::server, "popsheet-server");
    response->set(http::field::content_type, r.contentType);
    for (const auto& [name, value] : r.headers) response->set(name, value);
    response->body() = r.body;
    response->keep_alive(keepAlive);
    response->prepare_payload();
    _stream.expires_after(std::chrono::seconds(30));
    http::async_write(_stream, *response,
                      [self = shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
                        if (!ec && self->_drain) return self->drain();
                        if (ec || !keepAlive) return self->close();
                        self->read();
                      });
  }

  void drain() {
    beast::error_code ignored;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Starts anew for each read; the total is bounded by _drained, which ends the loop past four
    // times kMaxBodyBytes.
    _stream.expires_after(std::chrono::seconds(5));
    _scratch.resize(64 * 1024);
    _stream.async_read_some(asio::buffer(_scratch), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->_drained += n;
      if (ec || self->_drained > 4 * kMaxBodyBytes) return self->close();
      self->drain();
    });
  }

  void close() {
    beast::error_code ignored;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    _stream.socket().close(ignored);
  }

  beast::tcp_stream _stream;
  beast::flat_buffer _buffer;
  std::optional<http::request_parser<http::string_body>> _parser;
  Shared& _shared;
  bool _busy = false;
  bool _drain = false;
  std::size_t _drained = 0;
  std::vector<char> _scratch;
};

// Each thread runs its own io_context: connections are dealt out in turn, and a connection lives on
// its thread (no locks between threads on the way of a request; a blocking statement holds up only
// the connections of its own thread).
using Contexts = std::vector<std::unique_ptr<asio::io_context>>;

// With three contexts, connections 0, 1, 2, 3 go to contexts 0, 1, 2, 0. A failed accept uses up
// its turn and the next one starts, unless the server is stopping or the acceptor is closed.
void accept(tcp::acceptor& acceptor, Contexts& contexts, std::size_t next, Shared& shared) {
  acceptor.async_accept(contexts[next % contexts.size()]->get_executor(),
                        [&, next](beast::error_code ec, tcp::socket socket) {
                          if (ec) {
                            if (!acceptor.is_open() || shared.stopping) return;
                          } else {
                            std::make_shared<Session>(std::move(socket), shared)->start();
                          }
                          accept(acceptor, contexts, next + 1, shared);
                        });
}

}  // namespace

int serveHttp(Api& api, const HttpOptions& options) {
  Contexts contexts;
  for (int i = 0; i < options.threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  asio::io_context& io = *contexts.front();
  // The other threads' contexts run until stopped, with or without connections.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  // Without work, run() would return at once and connections dealt to that thread later would go
  // unserved. The acceptor and signals keep the first context running.
  for (std::size_t i = 1; i < contexts.size(); ++i) guards.push_back(asio::make_work_guard(*contexts[i]));
  Shared shared(api, options.conninfo);
  asio::steady_timer deadline(io);
  shared.io = &io;
  shared.deadline = &deadline;
  tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
  tcp::acceptor acceptor(io);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  accept(acceptor, contexts, 0, shared);
  std::cout << "listening on http://" << options.address << ":" << acceptor.local_endpoint().port() << std::endl;

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    kit::foundation::log("popsheet-server: stopping; finishing the requests in flight");
    // Set before the connections are listed: one that finishes its answer from here on closes
    // itself in read(), and one already waiting is closed below.
    shared.stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    std::vector<std::shared_ptr<Session>> open;
    {
      // The lock ends before OPEN is released: dropping a last reference runs ~Session, which
      // takes this same mutex.
      std::lock_guard lock(shared.mutex);
      for (const auto& weak : shared.sessions) {
        if (auto s = weak.lock()) open.push_back(s);
      }
    }
    deadline.expires_after(std::chrono::seconds(10));
    // Expiry and cancel both lead here, so the error code is ignored. stop() leaves queued
    // handlers unrun, but a running one finishes before its thread can be joined.
    deadline.async_wait([&](beast::error_code) {
      for (auto& c : contexts) c->stop();
    });
    for (const auto& s : open) s->closeIfIdle();
    // cancel() reaches only waits already begun, so it has to come after async_wait.
    if (open.empty()) deadline.cancel();
  });

  // After a stop signal, every context stops when the last connection is closed or at the deadline.
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < contexts.size(); ++i) threads.emplace_back([&, i] { contexts[i]->run(); });
  io.run();
  for (auto& t : threads) t.join();
  return 0;
}

}  // namespace popsheet::server
