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
//
// The clock also stands still from the start until the first frame has been drawn (start()): what
// the launch sets going (the round's countdown, the "GO!" banner) starts with the first picture on
// the screen, not with the launch's work, which a phone's slow CPU may make last half a second.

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
  // infinity, for a later one while the clock stands still).
  double millisecondsUntil(double date) const;

  // The page was hidden or shown again (its visibility changed).
  void setHidden(bool hidden);
  bool hidden() const { return _hidden; }
  // The first frame is drawn: the clock runs from now on (while the page shows).
  void start();
  bool started() const { return _started; }
  // Whether the clock stands still: the page is hidden, or its first frame is not drawn yet.
  bool stopped() const { return _stoppedSince >= 0; }
  // The date on this clock of the page's time stamp MILLISECONDS (performance.now()'s clock, as
  // an event's timeStamp): a moment while the page was hidden maps to the moment it was hidden.
  double dateOfPageTime(double milliseconds) const;

 private:
  // Milliseconds of the page's clock that count, from the start to the page time T.
  double runningMilliseconds(double t) const;

  double _speed;
  double _epochAtStart;      // seconds
  double _monotonicAtStart;  // milliseconds, the browser's performance.now()
  // The hidden or not yet started clock stopped or went on.
  void update(bool hidden, bool started);

  bool _hidden = false;
  bool _started = false;
  double _stoppedSince = -1;  // page time the clock stopped at, -1 while it runs
  struct Spell {
    double from, to;  // page times, milliseconds
  };
  std::vector<Spell> _spells;  // the spells the clock stood still that have ended, oldest first
  double _stoppedTotal = 0;    // their length, milliseconds
};

}  // namespace kit::backend::web
