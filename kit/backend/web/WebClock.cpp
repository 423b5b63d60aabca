#include "kit/backend/web/WebClock.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

namespace kit::backend::web {

WebClock::WebClock(double speed)
    : _speed(std::isfinite(speed) && speed > 0 ? speed : 1.0),
      _epochAtStart(emscripten_date_now() / 1000.0),
      _monotonicAtStart(emscripten_get_now()) {}

double WebClock::reading() const { return dateOfPageTime(emscripten_get_now()); }

double WebClock::dateOfPageTime(double milliseconds) const {
  return _epochAtStart + (milliseconds - _monotonicAtStart) * _speed / 1000.0;
}

double WebClock::millisecondsUntil(double date) const {
  if (!std::isfinite(date)) return INFINITY;
  double ms = (date - reading()) * 1000.0 / _speed;
  return ms > 0 ? ms : 0;
}

}  // namespace kit::backend::web
