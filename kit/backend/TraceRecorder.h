#pragma once
// Records what the platform layer does as trace lines "T KIND DETAILS", T the seconds since the
// recorder's zero with three decimals: the kit's own trace events (sounds, touches, URLs, modal
// controllers, ...), every diagnostic log line ("log TEXT") and every notification posted
// ("notify NAME JSON", the user info as compact JSON, {} when none). One recorder at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kit::backend {

class TraceRecorder {
 public:
  using Sink = std::function<void(const std::string& line)>;

  // NOW gives the seconds since the trace's zero; SINK takes each line.
  TraceRecorder(std::function<double()> now, Sink sink);
  ~TraceRecorder();
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  static std::string line(double seconds, std::string_view kind, std::string_view details);

 private:
  void add(std::string_view kind, std::string_view details);

  std::function<double()> _now;
  Sink _sink;
  std::uint64_t _logObserver = 0;
};

}  // namespace kit::backend
