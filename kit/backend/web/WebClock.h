#pragma once
// The clock of the web edition: the browser's wall clock at start, then its monotonic clock's
// progress, optionally run faster (a page opened with ?speed=N, for tests that play a whole round
// without waiting 45 seconds). Dates look real; timers and animations read it like the real clock.

#include "kit/foundation/Clock.h"

namespace kit::backend::web {

class WebClock final : public foundation::Clock {
 public:
  // SPEED below or at 0 (or not finite) is taken as 1.
  explicit WebClock(double speed = 1.0);
  double reading() const override;
  // The date on this clock of the page's time stamp MILLISECONDS (an event's timeStamp, on the same
  // monotonic clock as performance.now()).
  double dateOfPageTime(double milliseconds) const;
  bool isVirtual() const override { return false; }
  double speed() const { return _speed; }
  // Milliseconds of the browser's timers until DATE on this clock (0 for a date in the past).
  double millisecondsUntil(double date) const;

 private:
  double _speed;
  double _epochAtStart;      // seconds
  double _monotonicAtStart;  // milliseconds, the browser's performance.now()
};

}  // namespace kit::backend::web
