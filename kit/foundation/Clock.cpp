#include "kit/foundation/Clock.h"

namespace kit::foundation {
namespace {
Clock* gCurrent = nullptr;
}

RealClock::RealClock()
    : _epochAtStart(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()),
      _steadyAtStart(std::chrono::steady_clock::now()) {}

double RealClock::now() const {
  return _epochAtStart + std::chrono::duration<double>(std::chrono::steady_clock::now() - _steadyAtStart).count();
}

Clock& Clock::current() {
  static RealClock real;
  return gCurrent ? *gCurrent : real;
}

void Clock::setCurrent(Clock* clock) { gCurrent = clock; }

}  // namespace kit::foundation
