#include "kit/foundation/Timer.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"

namespace kit::foundation {

namespace {
// Shorter intervals are taken as this, so a repeating timer always moves on.
constexpr double kMinimumInterval = 0.0001;
}  // namespace

Timer::Timer(Private, double interval, Callback callback, bool repeats)
    : _interval(std::max(interval, kMinimumInterval)),
      _callback(std::move(callback)),
      _repeats(repeats),
      _fireDate(Clock::logicalDate(Clock::current().now() + std::max(interval, kMinimumInterval))) {}

std::shared_ptr<Timer> Timer::timerWithTimeInterval(double interval, Callback callback, bool repeats) {
  return std::make_shared<Timer>(Private{}, interval, std::move(callback), repeats);
}

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval(double interval, Callback callback, bool repeats) {
  auto timer = timerWithTimeInterval(interval, std::move(callback), repeats);
  RunLoop::main().addTimer(timer);
  return timer;
}

void Timer::invalidate() {
  if (!_valid) return;
  _valid = false;
  if (_loop) _loop->removeTimer(*this);  // may drop the loop's reference; the caller holds one
  _callback = nullptr;
}

}  // namespace kit::foundation
