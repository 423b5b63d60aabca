#include "kit/backend/web/WebClock.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace kit::backend::web {

WebClock::WebClock(double speed, bool hidden)
    : _speed(std::isfinite(speed) && speed > 0 ? speed : 1.0),
      _epochAtStart(emscripten_date_now() / 1000.0),
      _monotonicAtStart(emscripten_get_now()) {
  if (hidden) _hiddenSince = _monotonicAtStart;
}

double WebClock::runningMilliseconds(double t) const {
  double ms = t - _monotonicAtStart;
  if (_hiddenSince >= 0 && t > _hiddenSince) ms -= t - _hiddenSince;
  if (_spells.empty() || t >= _spells.back().to) {
    ms -= _hiddenTotal;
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
  if (!std::isfinite(date) || hidden()) return INFINITY;
  double ms = (date - reading()) * 1000.0 / _speed;
  return ms > 0 ? ms : 0;
}

void WebClock::setHidden(bool hidden) {
  if (hidden == this->hidden()) return;
  double t = emscripten_get_now();
  if (hidden) {
    _hiddenSince = t;
    return;
  }
  _spells.push_back({_hiddenSince, t});
  _hiddenTotal += t - _hiddenSince;
  _hiddenSince = -1;
}

}  // namespace kit::backend::web
