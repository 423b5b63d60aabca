#pragma once
// Time as the game sees it: seconds since the epoch, as a double. The desktop game runs on the real
// clock; tests and replays run on a virtual one that moves only when told (RunLoop::advance).
//
// What the game reads is logical time. While the run loop hands it something (a timer's callback, an
// input event, a frame, a posted task: RunLoop::dispatch), now() reads the moment that thing belongs
// to: the timer's due date, the event's time stamp, the frame's or task's start. So a timer that
// fires late on a busy machine still sees its own date, and a touch its own; what the game decides
// from time is the same however late the machine runs.

#include <chrono>
#include <optional>

namespace kit::foundation {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00 UTC: the logical time while the run loop dispatches, else the
  // clock's reading.
  double now() const;
  // The clock's own reading, whatever is being dispatched. Never goes backwards.
  virtual double reading() const = 0;
  virtual bool isVirtual() const = 0;

  // The logical time now set (none outside a dispatch), and the latest one ever set: no dispatch
  // is given an earlier moment than that, so logical time never goes back for the game.
  static std::optional<double> logicalTime();
  static double latestLogicalTime();
  // T as a moment of logical time on the current clock. On a real clock that is the nearest whole
  // microsecond since the epoch: stamps and due dates then compare exactly as the whole microseconds
  // a round's record keeps (two moments a few ulps apart are the same moment, or a microsecond
  // apart). A virtual clock's times are exact already and stay as they are.
  static double logicalDate(double t);
  // Sets the logical time for its lifetime (the run loop's dispatch).
  class LogicalScope {
   public:
    explicit LogicalScope(double t);
    ~LogicalScope();
    LogicalScope(const LogicalScope&) = delete;
    LogicalScope& operator=(const LogicalScope&) = delete;

   private:
    std::optional<double> _previous;
  };

  // Seconds since the epoch for dates another machine keeps (when a service's issue runs out): a
  // virtual clock's own time, else the system's wall clock, which goes on while the game's clock
  // stands still (a page in the background) and is not held to the moment being dispatched.
  static double wallTime();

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
  double reading() const override;
  bool isVirtual() const override { return false; }

 private:
  double _epochAtStart;
  std::chrono::steady_clock::time_point _steadyAtStart;
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(double start = 0.0) : _now(start) {}
  double reading() const override { return _now; }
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
