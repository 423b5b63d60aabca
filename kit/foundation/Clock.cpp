/*
 * Holds the time state in three globals: the installed clock, the logical moment now set, and the
 * latest moment set so far. A LogicalScope sets the moment, now() prefers it to the clock's
 * reading, and the scope's end puts back what was there before.
 */
#include "kit/foundation/Clock.h"

#include <cmath>

namespace kit::foundation {
namespace {
Clock* gCurrent = nullptr;
std::optional<double> gLogical;
double gLatestLogical = -1e300;
}  // namespace

double Clock::now() const { return gLogical ? *gLogical : reading(); }

std::optional<double> Clock::logicalTime() { return gLogical; }

// On a real clock 12.3456784 becomes 12.345678; an infinite or NaN t comes back unchanged.
double Clock::logicalDate(double t) {
  if (current().isVirtual() || !std::isfinite(t)) return t;
  return std::round(t * 1e6) / 1e6;
}

double Clock::latestLogicalTime() { return gLatestLogical; }

// Scopes can nest: each keeps the outer moment for its destructor, and an earlier t leaves the
// latest mark alone.
Clock::LogicalScope::LogicalScope(double t) : _previous(gLogical) {
  gLogical = t;
  if (t > gLatestLogical) gLatestLogical = t;
}

Clock::LogicalScope::~LogicalScope() { gLogical = _previous; }

RealClock::RealClock()
    : _epochAtStart(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()),
      _steadyAtStart(std::chrono::steady_clock::now()) {}

double RealClock::reading() const {
  return _epochAtStart + std::chrono::duration<double>(std::chrono::steady_clock::now() - _steadyAtStart).count();
}

double Clock::wallTime() {
  if (current().isVirtual()) return current().now();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Clock& Clock::current() {
  static RealClock real;
  return gCurrent ? *gCurrent : real;
}

void Clock::setCurrent(Clock* clock) {
  gCurrent = clock;
  gLatestLogical = -1e300;  // another clock, another time line
}

}  // namespace kit::foundation
