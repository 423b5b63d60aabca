#pragma once
// The diagnostic log: one line per message on stderr, in the familiar form
//   2026-12-18 09:00:15.123 popsheet[4242] Making a new URLConnection
// Observers (the test hook and the replay trace) see each message text, without the prefix.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit::foundation {

void log(std::string_view message);

// Writing to stderr can be turned off (tests that capture lines keep the output quiet).
void setLogToStderr(bool enabled);

using LogObserver = std::function<void(const std::string& message)>;
// Returns a token for removeLogObserver. Observers are called on the logging thread, in the order added.
std::uint64_t addLogObserver(LogObserver observer);
void removeLogObserver(std::uint64_t token);

// Collects every line logged during its lifetime (and keeps them off stderr).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view message) const;
  std::size_t count(std::string_view message) const;
  void clear();

 private:
  std::uint64_t _token;
  bool _wasToStderr;
  struct Shared;
  std::shared_ptr<Shared> _shared;
};

// The prefix of a log line: date, time with milliseconds, process name and id.
std::string logLinePrefix(double secondsSinceEpoch);

}  // namespace kit::foundation
