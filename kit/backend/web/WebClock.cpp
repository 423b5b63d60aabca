/*
 * Turns the browser's monotonic time into dates that skip the spells in which the clock stood
 * still. The constructor leaves it stopped; update() ends that once the page is both started and
 * visible, and records each ended spell. Readings and event dates share runningMilliseconds(),
 * with the speed applied afterwards.
 */
#include "kit/backend/web/WebClock.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace kit::backend::web {

WebClock::WebClock(double speed, bool hidden)
    : _speed(std::isfinite(speed) && speed > 0 ? speed : 1.0),
      _epochAtStart(emscripten_date_now() / 1000.0),
      _monotonicAtStart(emscripten_get_now()),
      _hidden(hidden),
      _stoppedSince(_monotonicAtStart) {}

// With a start at 1000 and a stop from 1000 to 1500, time 3000 gives 2000 - 500 = 1500. A late
// event stamped 1200 takes the loop: 200 - (1200 - 1000) = 0.
double WebClock::runningMilliseconds(double t) const {
  double ms = t - _monotonicAtStart;
  if (_stoppedSince >= 0 && t > _stoppedSince) ms -= t - _stoppedSince;
  if (_spells.empty() || t >= _spells.back().to) {
    ms -= _stoppedTotal;
  } else {
    // A time stamp from before the last spell ended (an event that waited in the queue).
    for (const auto& spell : _spells) {
      if (t > spell.from) ms -= std::min(t, spell.to) - spell.from;
    }
  }
  return std::max(0.0, ms);
}

double WebClock::reading() const { return _epochAtStart + runningMilliseconds(emscripten_get_now()) * _speed / 1000.0; }

double WebClock::dateOfPageTime(double milliseconds) const {
  return _epochAtStart + runningMilliseconds(std::min(milliseconds, emscripten_get_now())) * _speed / 1000.0;
}

double WebClock::millisecondsUntil(double date) const {
  if (!std::isfinite(date)) return INFINITY;
  double ms = (date - reading()) * 1000.0 / _speed;
  if (ms <= 0) return 0;
  return stopped() ? INFINITY : ms;
}

void WebClock::setHidden(bool hidden) { update(hidden, _started); }

void WebClock::start() { update(_hidden, true); }

void WebClock::update(bool hidden, bool started) {
  _hidden = hidden;
  _started = started;
  bool stop = hidden || !started;
  if (stop == stopped()) return;
  double t = emscripten_get_now();
  if (stop) {
    _stoppedSince = t;
    return;
  }
  _spells.push_back({_stoppedSince, t});
  _stoppedTotal += t - _stoppedSince;
  _stoppedSince = -1;
}

}  // namespace kit::backend::web
