#pragma once
// Time as the game sees it: seconds since the epoch, as a double. The desktop game runs on the real
// clock; tests and replays run on a virtual one that moves only when told (RunLoop::advance).

#include <chrono>

namespace kit::foundation {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00 UTC. Never goes backwards.
  virtual double now() const = 0;
  virtual bool isVirtual() const = 0;

  // The clock that dates, timers and animations read. Real unless a test or replay installs another.
  static Clock& current();
  // Installs CLOCK (not owned; it must outlive its use), or the real clock again with nullptr.
  static void setCurrent(Clock* clock);
};

// The wall clock at start, then the steady clock's progress: dates look real, and a change of the
// system time cannot make timers jump.
class RealClock final : public Clock {
 public:
  RealClock();
  double now() const override;
  bool isVirtual() const override { return false; }

 private:
  double _epochAtStart;
  std::chrono::steady_clock::time_point _steadyAtStart;
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double start = 0.0) : _now(start) {}
  double now() const override { return _now; }
  bool isVirtual() const override { return true; }
  // Moves the clock to T; a T in the past is ignored, so the clock stays monotonic.
  void setNow(double t) {
    if (t > _now) _now = t;
  }

 private:
  double _now;
};

// A point in time (NSDate's role).
struct Date {
  double secondsSinceEpoch = 0.0;

  static Date date() { return Date{Clock::current().now()}; }
  // Negative for a date in the past, as the platform has it.
  double timeIntervalSinceNow() const { return secondsSinceEpoch - Clock::current().now(); }
  auto operator<=>(const Date&) const = default;
};

}  // namespace kit::foundation
