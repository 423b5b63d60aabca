#include "kit/net/CurlTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Trace.h"

namespace kit::net {

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

enum class State { Created, Running, Ended, Cancelled };

}  // namespace

// Shared by the transfer object, the transfer thread and every delivery queued on the run loop, so
// whichever lets go last frees it. The easy handle is only ever in the multi handle while the
// transfer thread holds a reference, and is removed from it before that reference goes.
struct CurlTransfer::Shared : std::enable_shared_from_this<CurlTransfer::Shared> {
  // Main thread only.
  State state = State::Created;
  Callbacks callbacks;
  std::string url;  // for trace lines
  std::string method;  // lower case, for trace lines

  // Set on the main thread, read on the transfer thread: stop posting as soon as possible.
  std::atomic<bool> cancelled{false};

  // Transfer thread only (after start).
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, SlistDeleter> headers;  // libcurl reads them while the transfer runs
  std::size_t maximumBodySize = 0;
  std::size_t bytes = 0;
  bool overLimit = false;
};

namespace {

using SharedPtr = std::shared_ptr<CurlTransfer::Shared>;

// The one transfer thread: a libcurl multi handle driven by curl_multi_poll, woken by
// curl_multi_wakeup when the main thread adds or removes a transfer. It lives as long as the process
// (never joined: at exit it may be asleep in poll, holding nothing that needs flushing).
class TransferThread {
 public:
  static TransferThread& shared() {
    static TransferThread* thread = new TransferThread;
    return *thread;
  }

  void add(SharedPtr transfer) {
    {
      std::lock_guard lock(_mutex);
      _toAdd.push_back(std::move(transfer));
    }
    wake();
  }

  void remove(SharedPtr transfer) {
    {
      std::lock_guard lock(_mutex);
      _toRemove.push_back(std::move(transfer));
    }
    wake();
  }

 private:
  TransferThread() : _multi(curl_multi_init()) {
    assert(_multi && "curl_multi_init failed");
    std::thread([this] { loop(); }).detach();
  }

  void wake() {
    _cv.notify_one();
    curl_multi_wakeup(_multi);
  }

  void loop() {
    for (;;) {
      std::vector<SharedPtr> adds, removes;
      {
        std::unique_lock lock(_mutex);
        _cv.wait(lock, [&] { return !_active.empty() || !_toAdd.empty() || !_toRemove.empty(); });
        adds.swap(_toAdd);
        removes.swap(_toRemove);
      }
      for (auto& transfer : removes) drop(transfer.get());
      for (auto& transfer : adds) {
        if (transfer->cancelled.load()) continue;  // cancelled before it got here
        if (curl_multi_add_handle(_multi, transfer->easy.get()) != CURLM_OK) {
          finish(transfer, CURLE_FAILED_INIT);
          continue;
        }
        _active.emplace(transfer->easy.get(), transfer);
      }
      if (_active.empty()) continue;

      int running = 0;
      curl_multi_perform(_multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = _active.find(message->easy_handle);
        if (it == _active.end()) continue;
        SharedPtr transfer = it->second;
        CURLcode result = message->data.result;
        drop(transfer.get());  // message points into the handle: read it before this
        finish(transfer, result);
      }
      if (!_active.empty()) curl_multi_poll(_multi, nullptr, 0, 1000, nullptr);
    }
  }

  void drop(CurlTransfer::Shared* transfer) {
    auto it = _active.find(transfer->easy.get());
    if (it == _active.end()) return;
    curl_multi_remove_handle(_multi, transfer->easy.get());
    _active.erase(it);
  }

  static void finish(const SharedPtr& transfer, CURLcode result) {
    if (transfer->cancelled.load()) return;
    long status = 0;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    std::string reason;
    if (transfer->overLimit || result == CURLE_FILESIZE_EXCEEDED) {
      reason = "body larger than " + std::to_string(transfer->maximumBodySize) + " bytes";
    } else if (result != CURLE_OK) {
      reason = curl_easy_strerror(result);
    }
    bool ok = result == CURLE_OK;
    std::size_t bytes = transfer->bytes;
    foundation::RunLoop::main().post([transfer, ok, status, bytes, reason] {
      if (transfer->state != State::Running) return;
      transfer->state = State::Ended;
      HttpTransfer::Callbacks callbacks = std::move(transfer->callbacks);
      transfer->callbacks = {};
      if (ok) {
        foundation::trace("http", "done " + transfer->url + " " + std::to_string(status) + " " + std::to_string(bytes));
        if (callbacks.didFinishLoading) callbacks.didFinishLoading(status);
      } else {
        foundation::trace("http", "fail " + transfer->url + " " + reason);
        if (callbacks.didFailWithError) callbacks.didFailWithError(reason);
      }
    });
  }

  CURLM* _multi;
  std::mutex _mutex;
  std::condition_variable _cv;
  std::vector<SharedPtr> _toAdd;
  std::vector<SharedPtr> _toRemove;
  std::map<CURL*, SharedPtr> _active;  // transfer thread only
};

// On the transfer thread, inside curl_multi_perform.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<CurlTransfer::Shared*>(user);
  size_t length = size * count;
  if (length == 0) return 0;
  if (transfer->cancelled.load()) return 0;  // anything but LENGTH stops the transfer
  if (length > transfer->maximumBodySize - transfer->bytes) {
    transfer->overLimit = true;
    return 0;
  }
  transfer->bytes += length;
  foundation::RunLoop::main().post([shared = transfer->shared_from_this(), chunk = std::string(data, length)] {
    if (shared->state != State::Running) return;
    // A copy: the callback may cancel or destroy the transfer, which clears the original.
    auto didReceiveData = shared->callbacks.didReceiveData;
    if (didReceiveData) didReceiveData(chunk);
  });
  return length;
}

void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void CurlTransfer::install() { HttpTransfer::setFactory(&CurlTransfer::transferWithURL); }

std::unique_ptr<HttpTransfer> CurlTransfer::transferWithURL(const URL& url, Callbacks callbacks, Options options) {
  initializeCurlOnce();
  auto shared = std::make_shared<Shared>();
  shared->easy.reset(curl_easy_init());
  if (!shared->easy) return nullptr;
  shared->callbacks = std::move(callbacks);
  shared->url = url.absoluteString();
  shared->maximumBodySize = options.maximumBodySize;
  shared->method = options.method;
  for (auto& ch : shared->method) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

  CURL* easy = shared->easy.get();
  long idle = std::max(1L, static_cast<long>(std::ceil(options.idleTimeout)));
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, shared->url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaximumRedirects)) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            // Resolving (on libcurl's resolver thread) and connecting share this bound.
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idle) == CURLE_OK &&
            // Idle: less than one byte a second for IDLE seconds.
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idle) == CURLE_OK &&
            // A body announced as too large fails at once; one of unknown length is counted in writeBody.
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maximumBodySize)) ==
                CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, shared.get()) == CURLE_OK;
  if (ok && options.method != "GET") {
    // The body is copied by libcurl; a PUT is a POST with its method renamed, so it sends the body the same way.
    ok = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size())) ==
             CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, options.body.c_str()) == CURLE_OK &&
         (options.method == "POST" ||
          curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, options.method.c_str()) == CURLE_OK) &&
         curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  }
  // "Expect:" stops libcurl asking for a "100 Continue" before a large body, a wait of a second on
  // servers that never send one.
  auto headers = options.headers;
  if (options.method != "GET") headers.emplace_back("Expect", "");
  if (ok && !headers.empty()) {
    curl_slist* list = nullptr;
    for (auto& [name, value] : headers) {
      std::string line = value.empty() ? name + ":" : name + ": " + value;
      curl_slist* longer = curl_slist_append(list, line.c_str());
      if (!longer) {
        curl_slist_free_all(list);
        return nullptr;
      }
      list = longer;
    }
    shared->headers.reset(list);
    ok = curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list) == CURLE_OK;
  }
  if (!ok) return nullptr;
  return std::unique_ptr<HttpTransfer>(new CurlTransfer(url, std::move(shared)));
}

CurlTransfer::CurlTransfer(URL url, std::shared_ptr<Shared> shared) : HttpTransfer(std::move(url)), _shared(std::move(shared)) {}

CurlTransfer::~CurlTransfer() { cancel(); }

void CurlTransfer::start() {
  if (_shared->state != State::Created) return;
  _shared->state = State::Running;
  foundation::trace("http", _shared->method + " " + _shared->url);
  TransferThread::shared().add(_shared);
}

void CurlTransfer::cancel() {
  if (_shared->state != State::Running) return;
  _shared->state = State::Cancelled;
  _shared->cancelled.store(true);
  _shared->callbacks = {};
  foundation::trace("http", "cancel " + _shared->url);
  TransferThread::shared().remove(_shared);
}

bool CurlTransfer::isRunning() const { return _shared->state == State::Running; }

}  // namespace kit::net
