// HTTP in the browser: the page's fetch, read as a stream. The rules are the
// desktop's: the body counted as it arrives and failed once it passes the maximum, an idle time-out
// (no byte for that long), deliveries on the run loop only, nothing after cancel(). The browser
// follows redirects itself (within its own limit, and only where the page may go). A fetch the
// browser refuses (no network, another origin that does not allow this page's) is a failed transfer.
// A method, headers and a body go along as given. Trace lines as on the desktop: "get URL" (or
// "post URL", "put URL"), "done URL STATUS BYTES", "fail URL REASON", "cancel URL".

#include "kit/backend/web/WebHttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "kit/backend/web/WebBoundary.h"
#include "kit/backend/web/WebImports.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Trace.h"

namespace kit::backend::web {

using net::HttpTransfer;
using net::URL;

enum class TransferState { Created, Running, Cancelled, Ended };

struct WebHttpTransfer::Shared {
  int id = 0;
  std::string url;
  Callbacks callbacks;
  std::size_t maximumBodySize = kDefaultMaximumBodySize;
  double idleTimeout = kDefaultIdleTimeout;
  std::string method = "GET";
  std::string headers;  // "Name: value\n" lines
  std::string body;
  std::size_t bytes = 0;
  TransferState state = TransferState::Created;
};

namespace {

std::map<int, std::shared_ptr<WebHttpTransfer::Shared>>& running() {
  static std::map<int, std::shared_ptr<WebHttpTransfer::Shared>> transfers;
  return transfers;
}

void end(int id, bool ok, long status, const std::string& reason) {
  auto it = running().find(id);
  if (it == running().end()) return;
  auto transfer = it->second;
  running().erase(it);
  foundation::RunLoop::main().post([transfer, ok, status, reason] {
    if (transfer->state != TransferState::Running) return;
    transfer->state = TransferState::Ended;
    HttpTransfer::Callbacks callbacks = std::move(transfer->callbacks);
    transfer->callbacks = {};
    if (ok) {
      foundation::trace("http", "done " + transfer->url + " " + std::to_string(status) + " " +
                                    std::to_string(transfer->bytes));
      if (callbacks.didFinishLoading) callbacks.didFinishLoading(status);
    } else {
      foundation::trace("http", "fail " + transfer->url + " " + reason);
      if (callbacks.didFailWithError) callbacks.didFailWithError(reason);
    }
  });
}

// Bytes of a transfer's body, within its cap.
void receiveChunk(int id, const char* data, int length) {
  auto it = running().find(id);
  if (it == running().end()) return;
  auto transfer = it->second;
  transfer->bytes += static_cast<std::size_t>(length);
  if (transfer->bytes > transfer->maximumBodySize) {
    popsheet_fetch_cancel(id);
    end(id, false, 0, "Maximum file size exceeded");
    return;
  }
  std::string chunk(data, static_cast<std::size_t>(length));
  foundation::RunLoop::main().post([transfer, chunk] {
    if (transfer->state != TransferState::Running) return;
    if (transfer->callbacks.didReceiveData) transfer->callbacks.didReceiveData(chunk);
  });
}

// Called by the page as the body arrives and when it ends.
void fetchChunk(int id, const char* data, int length) {
  fromPage("a download", [&] { receiveChunk(id, data, length); });
}

void fetchEnd(int id, int ok, int status, const char* reason, int reasonLength) {
  fromPage("a download", [&] { end(id, ok != 0, status, text(reason, reasonLength)); });
}

}  // namespace

void WebHttpTransfer::install() {
  popsheet_fetch_connect(fetchChunk, fetchEnd);
  HttpTransfer::setFactory([](const URL& url, Callbacks callbacks, Options options) -> std::unique_ptr<HttpTransfer> {
    static int nextID = 1;
    auto shared = std::make_shared<Shared>();
    shared->id = nextID++;
    shared->url = url.absoluteString();
    shared->callbacks = std::move(callbacks);
    shared->maximumBodySize = options.maximumBodySize;
    shared->idleTimeout = std::max(1.0, std::ceil(options.idleTimeout));
    shared->method = options.method;
    for (auto& [name, value] : options.headers) shared->headers += name + ": " + value + "\n";
    shared->body = options.body;
    return std::unique_ptr<HttpTransfer>(new WebHttpTransfer(url, std::move(shared)));
  });
}

WebHttpTransfer::WebHttpTransfer(URL url, std::shared_ptr<Shared> shared)
    : HttpTransfer(std::move(url)), _shared(std::move(shared)) {}

WebHttpTransfer::~WebHttpTransfer() { cancel(); }

void WebHttpTransfer::start() {
  if (_shared->state != TransferState::Created) return;
  _shared->state = TransferState::Running;
  std::string method = _shared->method;
  std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::tolower(c); });
  foundation::trace("http", method + " " + _shared->url);
  running()[_shared->id] = _shared;
  popsheet_fetch_start(_shared->id, _shared->url.c_str(), _shared->idleTimeout, _shared->method.c_str(),
                       _shared->headers.c_str(), _shared->body.data(), static_cast<int>(_shared->body.size()));
}

void WebHttpTransfer::cancel() {
  if (_shared->state != TransferState::Running) return;
  _shared->state = TransferState::Cancelled;
  _shared->callbacks = {};
  foundation::trace("http", "cancel " + _shared->url);
  running().erase(_shared->id);
  popsheet_fetch_cancel(_shared->id);
}

bool WebHttpTransfer::isRunning() const { return _shared->state == TransferState::Running; }

}  // namespace kit::backend::web
