#pragma once
// One HTTP request, run off the main thread and reported on the main run loop. This is the interface;
// the program (or a test's main) installs the implementation that makes transfers (CurlTransfer on the
// desktop). With none installed no transfer can be made.
//
// The request is a plain GET with the implementation's default headers only, unless the options name
// another method (POST, PUT), headers of their own and a body. Redirects are followed, at most
// kMaximumRedirects of them and only to http or https (a redirect anywhere else fails the transfer).
// Two limits end a transfer as a failure:
//   - the idle time-out (60 s by default): less than one byte a second over that time. Name
//     resolution and connecting are bounded by the same time, and nothing raises a signal;
//   - the maximum body size (4 MiB by default), counted as the body arrives, whatever the server
//     announced: the users keep the whole body in memory, so a server must not make it unbounded.
// The HTTP status is not judged: a 404 page with a body is a finished transfer like any other.
//
// Delivery: every callback runs on the main run loop (posted from the transfer thread), never inside
// a call of this class. The body arrives as chunks in order, then exactly one of didFailWithError or
// didFinishLoading, after which the transfer is over. After cancel() nothing at all is delivered, not
// even chunks that were already queued. A callback may cancel or destroy the transfer (and its own
// owner); the transfer touches nothing of itself after calling back.
//
// Trace lines (kind "http"): "get URL" at start (or "post URL", "put URL"; never the headers or the body), "done URL STATUS BYTES", "fail URL REASON",
// "cancel URL".
//
// Main thread only. Destroying a running transfer cancels it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/net/URL.h"

namespace kit::net {

class HttpTransfer {
 public:
  static constexpr int kMaximumRedirects = 10;
  static constexpr double kDefaultIdleTimeout = 60.0;
  static constexpr std::size_t kDefaultMaximumBodySize = 4u * 1024u * 1024u;

  struct Callbacks {
    // A piece of the body; the view is valid for the length of the call.
    std::function<void(std::string_view chunk)> didReceiveData;
    // The transfer ended without a complete body. REASON is a short English text for logs.
    std::function<void(const std::string& reason)> didFailWithError;
    // The body is complete. STATUS is the final response's HTTP status code.
    std::function<void(long status)> didFinishLoading;
  };

  struct Options {
    double idleTimeout = kDefaultIdleTimeout;  // seconds, rounded up to whole seconds, at least 1
    std::size_t maximumBodySize = kDefaultMaximumBodySize;  // bytes; one more fails the transfer
    std::string method = "GET";  // "GET", "POST" or "PUT"; the others follow no redirect (a 3xx is the answer)
    // Request headers ("Name", "value"), sent as given; the caller keeps them free of CR and LF.
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};  // sent with POST and PUT
  };

  using Factory = std::function<std::unique_ptr<HttpTransfer>(const URL& url, Callbacks callbacks, Options options)>;

  // A transfer of URL, not yet started; nullptr when none can be made.
  static std::unique_ptr<HttpTransfer> transferWithURL(const URL& url, Callbacks callbacks) {
    return transferWithURL(url, std::move(callbacks), Options{});
  }
  static std::unique_ptr<HttpTransfer> transferWithURL(const URL& url, Callbacks callbacks, Options options) {
    return factory() ? factory()(url, std::move(callbacks), options) : nullptr;
  }
  // What makes transfers from now on; an empty one makes none.
  static void setFactory(Factory factory) { HttpTransfer::factory() = std::move(factory); }

  // Destroying a running transfer cancels it.
  virtual ~HttpTransfer() = default;
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Starts the transfer; a second call does nothing.
  virtual void start() = 0;
  // Stops a running transfer; nothing more is delivered. Does nothing when not running.
  virtual void cancel() = 0;
  // Started, and neither cancelled nor at its end (the end counts once its callback has been called).
  virtual bool isRunning() const = 0;

  const URL& url() const { return _url; }

 protected:
  explicit HttpTransfer(URL url) : _url(std::move(url)) {}

 private:
  static Factory& factory() {
    static Factory installed;
    return installed;
  }

  URL _url;
};

}  // namespace kit::net
