/*
 * Sends each message to stderr and to the registered observers. The settings and the observer list
 * sit in one state behind a mutex; log copies what it needs under the lock and does the output
 * after releasing it. LogCapture is built on the same parts: it turns stderr off and registers an
 * observer that stores the messages.
 */
#include "kit/foundation/Log.h"

#include "kit/foundation/ApplicationIdentity.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace kit::foundation {
namespace {

struct LogState {
  std::mutex mutex;
  bool toStderr = true;
  std::uint64_t nextToken = 1;
  std::vector<std::pair<std::uint64_t, LogObserver>> observers;
};

LogState& state() {
  static LogState* s = new LogState;  // never destroyed: logging stays valid during static teardown
  return *s;
}

std::string processName() {
  // Read once, on first use; a later change of the process name is not picked up.
  static const std::string name = [] {
    char buf[256] = {};
    FILE* f = std::fopen("/proc/self/comm", "r");
    if (f) {
      if (std::fgets(buf, sizeof buf, f) == nullptr) buf[0] = 0;
      std::fclose(f);
    }
    std::string n(buf);
    while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
    return n.empty() ? applicationIdentity().commandName : n;
  }();
  return name;
}

}  // namespace

std::string logLinePrefix(double secondsSinceEpoch) {
  // Rounding comes before the split so that it can carry into the seconds: 1.9996 becomes 2000 ms,
  // hence second 2 and .000, not second 1 with 1000 ms.
  long long ms = std::llround(secondsSinceEpoch * 1000.0);
  std::time_t whole = static_cast<std::time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  std::tm tm{};
  localtime_r(&whole, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
  char out[96];
  std::snprintf(out, sizeof out, "%s.%03d %s[%d]", date, millis, processName().c_str(), static_cast<int>(getpid()));
  return out;
}

void log(std::string_view message) {
  std::string text(message);
  std::vector<LogObserver> observers;
  bool toStderr;
  {
    std::lock_guard lock(state().mutex);
    toStderr = state().toStderr;
    // Observers run from this copy without the lock, so they may themselves log, add or remove
    // observers. A removal made after the copy takes effect from the next message.
    for (auto& [token, fn] : state().observers) observers.push_back(fn);
  }
  if (toStderr) {
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The whole line goes out in one fwrite, so lines from several threads do not mix.
    std::string line = logLinePrefix(now) + " " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  for (auto& fn : observers) fn(text);
}

void setLogToStderr(bool enabled) {
  std::lock_guard lock(state().mutex);
  state().toStderr = enabled;
}

std::uint64_t addLogObserver(LogObserver observer) {
  std::lock_guard lock(state().mutex);
  std::uint64_t token = state().nextToken++;
  state().observers.emplace_back(token, std::move(observer));
  return token;
}

void removeLogObserver(std::uint64_t token) {
  std::lock_guard lock(state().mutex);
  auto& obs = state().observers;
  obs.erase(std::remove_if(obs.begin(), obs.end(), [&](auto& p) { return p.first == token; }), obs.end());
}

// Held jointly by the capture and its observer, so a log call still running on a copied observer
// has valid storage after the capture is gone.
struct LogCapture::Shared {
  std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : _shared(std::make_shared<Shared>()) {
  {
    // This lock must end before addLogObserver, which takes the same non-recursive mutex.
    std::lock_guard lock(state().mutex);
    _wasToStderr = state().toStderr;
    state().toStderr = false;
  }
  auto shared = _shared;
  _token = addLogObserver([shared](const std::string& m) {
    std::lock_guard lock(shared->mutex);
    shared->lines.push_back(m);
  });
}

LogCapture::~LogCapture() {
  removeLogObserver(_token);
  // Puts back the setting found at construction, so nested captures must end in reverse order.
  setLogToStderr(_wasToStderr);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(_shared->mutex);
  return _shared->lines;
}

bool LogCapture::contains(std::string_view message) const { return count(message) > 0; }

std::size_t LogCapture::count(std::string_view message) const {
  std::lock_guard lock(_shared->mutex);
  // Counts messages equal to the whole text, not those that merely contain it.
  return static_cast<std::size_t>(std::count(_shared->lines.begin(), _shared->lines.end(), message));
}

void LogCapture::clear() {
  std::lock_guard lock(_shared->mutex);
  _shared->lines.clear();
}

}  // namespace kit::foundation
