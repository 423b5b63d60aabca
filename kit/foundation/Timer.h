#pragma once
// A one-shot or repeating timer on a run loop.
//
// A timer is created with its fire date (now + interval, in logical time) and fires once it is added
// to a run loop and that date has come; its callback reads that date as now. A repeating timer keeps
// its phase: it fires at start + k x interval, every k, however late: when a slow machine has let
// one or more of those moments pass, each still fires (at once, in order, each reading its own date).
// The run loop holds a scheduled timer until it is invalidated or has fired for the last time; a
// one-shot timer is invalid once its callback has returned.

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/foundation/Clock.h"

namespace kit::foundation {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  // The callback gets the timer that fired, so a target can tell its own timer from a stale one.
  using Callback = std::function<void(const std::shared_ptr<Timer>&)>;

  // Unscheduled: fires only after RunLoop::addTimer.
  static std::shared_ptr<Timer> timerWithTimeInterval(double interval, Callback callback, bool repeats);
  // Scheduled on the main run loop at once.
  static std::shared_ptr<Timer> scheduledTimerWithTimeInterval(double interval, Callback callback, bool repeats);

  // Stops the timer for good and lets the run loop drop it. Safe to call at any time, from inside
  // its own or another timer's callback too, and more than once.
  void invalidate();
  bool isValid() const { return _valid; }

  double timeInterval() const { return _interval; }
  bool repeats() const { return _repeats; }
  Date fireDate() const { return Date{_fireDate}; }

  struct Key {
    double fireDate;
    std::uint64_t sequence;
    auto operator<=>(const Key&) const = default;
  };

  struct Private {};  // passkey: timers are made by the factories above
  Timer(Private, double interval, Callback callback, bool repeats);

 private:
  friend class RunLoop;

  double _interval;
  Callback _callback;
  bool _repeats;
  bool _valid = true;
  double _fireDate;
  RunLoop* _loop = nullptr;  // the loop that holds it while scheduled
  Key _key{};
};

}  // namespace kit::foundation
