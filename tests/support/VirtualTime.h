#pragma once
// Installs a virtual clock for a test's lifetime and leaves the main run loop empty behind it.

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"

namespace popsheet::test {

class VirtualTime {
 public:
  explicit VirtualTime(double start = 1000000.0) : _clock(start) {
    kit::foundation::RunLoop::main().invalidateAllTimers();
    kit::foundation::Clock::setCurrent(&_clock);
  }
  ~VirtualTime() {
    kit::foundation::RunLoop::main().invalidateAllTimers();
    kit::foundation::Clock::setCurrent(nullptr);
  }
  VirtualTime(const VirtualTime&) = delete;
  VirtualTime& operator=(const VirtualTime&) = delete;

  double now() const { return _clock.now(); }
  void advance(double seconds) { kit::foundation::RunLoop::main().advance(seconds); }
  kit::foundation::VirtualClock& clock() { return _clock; }

 private:
  kit::foundation::VirtualClock _clock;
};

}  // namespace popsheet::test
