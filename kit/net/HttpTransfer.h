#pragma once
// One HTTP GET, run on the kit's transfer thread and reported on the main run loop.
//
// The request is a plain GET with libcurl's default headers only. Redirects are followed, at most
// kMaximumRedirects of them and only to http or https (a redirect anywhere else fails the transfer).
// Two limits end a transfer as a failure:
//   - the idle time-out (60 s by default): libcurl's low-speed rule, less than one byte a second over
//     that time. libcurl averages the speed over its last few seconds, so a stall after some bytes is
//     noticed a few seconds late. Name resolution (on libcurl's resolver thread) and connecting are
//     bounded by the same time, and nothing raises a signal;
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
// Trace lines (kind "http"): "get URL" at start, "done URL STATUS BYTES", "fail URL REASON",
// "cancel URL".
//
// Offline (setOffline(true), the game's --offline): no transfer reaches the network. start() then
// delivers didFailWithError(kOfflineReason) on the run loop, as a failed connection would, and writes
// no trace line.
//
// Main thread only (but setOffline). Destroying a running transfer cancels it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/net/URL.h"

namespace kit::net {

class HttpTransfer {
 public:
  static constexpr int kMaximumRedirects = 10;
  static constexpr double kDefaultIdleTimeout = 60.0;
  static constexpr std::size_t kDefaultMaximumBodySize = 4u * 1024u * 1024u;
  static constexpr const char* kOfflineReason = "offline: no network use";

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
  };

  // A transfer of URL, not yet started; nullptr when none can be made.
  static std::unique_ptr<HttpTransfer> transferWithURL(const URL& url, Callbacks callbacks);
  static std::unique_ptr<HttpTransfer> transferWithURL(const URL& url, Callbacks callbacks, Options options);

  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Starts the transfer; a second call does nothing.
  void start();
  // Stops a running transfer; nothing more is delivered. Does nothing when not running.
  void cancel();
  // Started, and neither cancelled nor at its end (the end counts once its callback has been called).
  bool isRunning() const;

  const URL& url() const { return _url; }

  // For the whole process; set before the game starts.
  static void setOffline(bool offline);
  static bool isOffline();

  struct Shared;  // the part that the transfer thread and queued deliveries share

 private:
  HttpTransfer(URL url, std::shared_ptr<Shared> shared);
  void startOffline();

  URL _url;
  std::shared_ptr<Shared> _shared;
};

}  // namespace kit::net
