#pragma once
// The clock of the web edition: the browser's wall clock at start, then its monotonic clock's
// progress, optionally run faster (a page opened with ?speed=N, for tests that play a whole round
// without waiting 45 seconds). Dates look real; timers and animations read it like the real clock.
//
// While the page is hidden the clock stands still, as a phone suspends an app in the background:
// no timer falls due, no animation moves, and a round in progress goes on where it stopped when the
// page is seen again (its countdown with the same seconds left, each timer with the time it had
// left). A page opened hidden starts its clock when it is first seen, so the first round starts
// then. Time stamps of the page's events map onto the clock without the hidden spells.

#include <vector>

#include "kit/foundation/Clock.h"

namespace kit::backend::web {

class WebClock final : public foundation::Clock {
 public:
  // SPEED below or at 0 (or not finite) is taken as 1. HIDDEN: whether the page starts hidden.
  explicit WebClock(double speed = 1.0, bool hidden = false);
  double reading() const override;
  bool isVirtual() const override { return false; }
  double speed() const { return _speed; }
  // Milliseconds of the browser's timers until DATE on this clock (0 for a date in the past; none,
  // infinity, while the clock stands still).
  double millisecondsUntil(double date) const;

  // The page was hidden or shown again (its visibility changed).
  void setHidden(bool hidden);
  bool hidden() const { return _hiddenSince >= 0; }
  // The date on this clock of the page's time stamp MILLISECONDS (performance.now()'s clock, as
  // an event's timeStamp): a moment while the page was hidden maps to the moment it was hidden.
  double dateOfPageTime(double milliseconds) const;

 private:
  // Milliseconds of the page's clock that count, from the start to the page time T.
  double runningMilliseconds(double t) const;

  double _speed;
  double _epochAtStart;      // seconds
  double _monotonicAtStart;  // milliseconds, the browser's performance.now()
  double _hiddenSince = -1;  // page time the page was hidden at, -1 while it shows
  struct Spell {
    double from, to;  // page times, milliseconds
  };
  std::vector<Spell> _spells;  // the hidden spells that have ended, oldest first
  double _hiddenTotal = 0;     // their length, milliseconds
};

}  // namespace kit::backend::web
