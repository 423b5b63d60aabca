#include "kit/foundation/RunLoop.h"

#include <cassert>
#include <cmath>

namespace kit::foundation {

// Sleeps on a condition variable; post() wakes it.
class RunLoop::DefaultWaiter final : public RunLoop::Waiter {
 public:
  void waitUntil(double date) override {
    std::unique_lock lock(_mutex);
    if (_woken) {
      _woken = false;
      return;
    }
    double now = Clock::current().reading();
    if (std::isinf(date)) {
      _cv.wait(lock, [&] { return _woken; });
    } else if (date > now) {
      _cv.wait_for(lock, std::chrono::duration<double>(date - now), [&] { return _woken; });
    }
    _woken = false;
  }
  void wake() override {
    {
      std::lock_guard lock(_mutex);
      _woken = true;
    }
    _cv.notify_one();
  }

 private:
  std::mutex _mutex;
  std::condition_variable _cv;
  bool _woken = false;
};

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop;  // lives as long as the process
  return *loop;
}

RunLoop::RunLoop() : _defaultWaiter(std::make_unique<DefaultWaiter>()), _waiter(_defaultWaiter.get()) {}

RunLoop::~RunLoop() {
  auto timers = std::move(_timers);
  for (auto& [key, timer] : timers) timer->_loop = nullptr;
}

void RunLoop::invalidateAllTimers() {
  while (!_timers.empty()) {
    auto timer = _timers.begin()->second;
    timer->invalidate();
  }
  waitForBackgroundWork();
  _waiting.clear();
  _waitingTimer.reset();
  _busyUntil = -std::numeric_limits<double>::infinity();
  std::lock_guard lock(_postMutex);
  _posted.clear();
}

void RunLoop::setWaiter(Waiter* waiter) { _waiter = waiter ? waiter : _defaultWaiter.get(); }

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
  if (!timer || !timer->_valid || timer->_loop) return;
  timer->_loop = this;
  timer->_key = Timer::Key{timer->_fireDate, _nextSequence++};
  _timers.emplace(timer->_key, timer);
}

void RunLoop::removeTimer(Timer& timer) {
  if (timer._loop != this) return;
  timer._loop = nullptr;
  _timers.erase(timer._key);
}

std::shared_ptr<Timer> RunLoop::performSelector(std::function<void()> fn, double afterDelay) {
  auto timer = Timer::timerWithTimeInterval(
      afterDelay, [fn = std::move(fn)](const std::shared_ptr<Timer>&) { fn(); }, false);
  addTimer(timer);
  return timer;
}

void RunLoop::noteBusyUntil(double date) {
  double now = Clock::current().now();
  _busyUntil = std::max(_busyUntil, std::min(date, now + kLongestBusy));
}

double RunLoop::busyFor() const { return std::max(0.0, _busyUntil - Clock::current().now()); }

void RunLoop::performWhenStill(std::function<void()> fn) {
  if (!fn) return;
  _waiting.push_back(std::move(fn));
  runWaitingWorkWhenStill();
}

void RunLoop::runWaitingWorkWhenStill() {
  if (_waitingTimer && _waitingTimer->isValid()) return;
  // Due after the clock's reading, not at the logical now of a late callback: a pass of its own,
  // never the one (or the event's dispatch) that asked.
  auto& clock = Clock::current();
  double delay = std::max(busyFor(), std::max(0.0, clock.reading() - clock.now()) + 1e-3);
  _waitingTimer = performSelector([this] {
    _waitingTimer.reset();
    if (busyFor() > 0 || _waiting.empty() || _drawingFrame) {
      if (!_waiting.empty()) runWaitingWorkWhenStill();
      return;
    }
    // One a pass: the files written after a flip are tasks of their own, not one long one.
    runFirstWaiting();
    if (!_waiting.empty()) runWaitingWorkWhenStill();
  }, delay);
}

void RunLoop::runFirstWaiting() {
  auto fn = std::move(_waiting.front());
  _waiting.pop_front();
  try {
    fn();
  } catch (...) {
    // The exception ends this piece alone (where a backend catches it: the page's edge): what
    // waits behind it is still written, on passes of its own.
    if (!_waiting.empty()) runWaitingWorkWhenStill();
    throw;
  }
}

void RunLoop::flushWaitingWork() {
  if (_waitingTimer) {
    _waitingTimer->invalidate();
    _waitingTimer.reset();
  }
  // What runs may ask for more: it waits its turn behind what is already here. A piece that throws
  // ends alone and the rest still runs now (a page going away may get no other pass); then the
  // exception leaves (the last one, should more throw).
  while (!_waiting.empty()) {
    try {
      runFirstWaiting();
    } catch (...) {
      flushWaitingWork();
      throw;
    }
  }
}

void RunLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(_postMutex);
    _posted.push_back(std::move(task));
  }
  _waiter->wake();
}

void RunLoop::beginBackgroundWork() {
  std::lock_guard lock(_postMutex);
  ++_backgroundWork;
}

void RunLoop::endBackgroundWork() {
  {
    std::lock_guard lock(_postMutex);
    if (_backgroundWork > 0) --_backgroundWork;
  }
  _backgroundDone.notify_all();
}

void RunLoop::waitForBackgroundWork() {
  std::unique_lock lock(_postMutex);
  _backgroundDone.wait(lock, [this] { return _backgroundWork == 0; });
}

bool RunLoop::runPostedTasks() {
  if (Clock::current().isVirtual()) waitForBackgroundWork();
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(_postMutex);
    tasks.swap(_posted);
  }
  const bool ran = !tasks.empty();
  while (!tasks.empty()) {
    auto task = std::move(tasks.front());
    tasks.pop_front();
    try {
      task();
    } catch (...) {
      // The exception ends this task alone: the ones posted after it keep their turn, ahead of
      // any posted since, on the loop's next pass.
      if (!tasks.empty()) {
        {
          std::lock_guard lock(_postMutex);
          for (auto& later : _posted) tasks.push_back(std::move(later));
          _posted.swap(tasks);
        }
        _waiter->wake();
      }
      throw;
    }
  }
  return ran;
}

void RunLoop::dispatch(double stamp, const std::function<void()>& handler) {
  auto& clock = Clock::current();
  double latest = Clock::latestLogicalTime();
  double t = Clock::logicalDate(std::min(std::max(stamp, latest), std::max(clock.reading(), latest)));
  if (t < latest) t = latest;  // the rounding never takes it back
  while (!_timers.empty() && _timers.begin()->first.fireDate <= t) fireNextDue(t);
  Clock::LogicalScope at(t);
  handler();
}

void RunLoop::dispatchFrame(double stamp, const std::function<void()>& draw) {
  struct Drawing {
    bool& flag;
    bool was;
    ~Drawing() { flag = was; }
  } drawing{_drawingFrame, _drawingFrame};
  _drawingFrame = true;
  dispatch(stamp, draw);
}

double RunLoop::nextFireDate() const {
  if (_timers.empty()) return std::numeric_limits<double>::infinity();
  return _timers.begin()->first.fireDate;
}

bool RunLoop::fireNextDue(double now) {
  if (_timers.empty() || _timers.begin()->first.fireDate > now) return false;
  auto it = _timers.begin();
  std::shared_ptr<Timer> timer = it->second;  // keeps it alive across its callback
  _timers.erase(it);
  timer->_loop = nullptr;
  double fired = timer->_fireDate;
  if (timer->_callback) {
    auto callback = timer->_callback;  // survives an invalidate from inside
    // The callback reads its own date as now, however late it runs (never a moment before what
    // has been handled already).
    Clock::LogicalScope at(std::max(fired, Clock::current().isVirtual() ? fired : Clock::latestLogicalTime()));
    callback(timer);
  }
  if (!timer->_valid) return true;
  if (!timer->_repeats) {
    timer->_valid = false;
    timer->_callback = nullptr;
    return true;
  }
  if (timer->_loop) return true;  // re-added from its own callback: leave it be
  // The next occurrence, even when it is already past: each one fires, at its own date.
  timer->_fireDate = Clock::logicalDate(fired + timer->_interval);
  addTimer(timer);
  return true;
}

bool RunLoop::runDue() {
  bool ran = runPostedTasks();
  // Timers that fall due while these run (a zero delay scheduled from a callback) wait for the next pass.
  double now = Clock::current().reading();
  std::uint64_t limit = _nextSequence;
  while (!_quit && !_timers.empty() && _timers.begin()->first.fireDate <= now &&
         _timers.begin()->first.sequence < limit) {
    fireNextDue(now);
    ran = true;
  }
  return ran;
}

void RunLoop::run() {
  _quit = false;
  while (!_quit) {
    runDue();
    if (_quit) break;
    if (Clock::current().isVirtual()) {
      // Nothing moves a virtual clock but advance(): run() there means "all that is scheduled".
      if (_timers.empty()) break;
      advance(nextFireDate() - Clock::current().reading());
      continue;
    }
    _waiter->waitUntil(nextFireDate());
  }
}

void RunLoop::runUntil(double date) {
  _quit = false;
  if (Clock::current().isVirtual()) {
    advance(date - Clock::current().reading());
    return;
  }
  // What fell due during the last wait runs before the return, even when the wait overslept the date
  // (a busy machine), so a timer due before DATE has always fired.
  while (!_quit) {
    runDue();
    if (_quit || Clock::current().reading() >= date) break;
    _waiter->waitUntil(std::min(date, nextFireDate()));
  }
}

void RunLoop::quit() {
  _quit = true;
  _waiter->wake();
}

void RunLoop::advance(double seconds) { advanceTo(Clock::current().reading() + std::max(seconds, 0.0)); }

void RunLoop::advanceTo(double date) {
  auto* clock = dynamic_cast<VirtualClock*>(&Clock::current());
  assert(clock && "RunLoop::advance needs a virtual clock");
  if (!clock) return;
  double target = std::max(date, clock->reading());
  // Sums of decimal steps (0.3 + 0.55) miss their mark by a rounding error; a timer due within a
  // nanosecond of the target counts as due, or within a few units in the last place of dates as
  // large as today's (about 0.24 us apart), where a nanosecond is below the doubles' resolution.
  double due = target + std::max(1e-9, 16.0 * (std::nextafter(target, std::numeric_limits<double>::infinity()) - target));
  _quit = false;
  runPostedTasks();
  while (!_quit && !_timers.empty() && _timers.begin()->first.fireDate <= due) {
    clock->setNow(_timers.begin()->first.fireDate);
    fireNextDue(clock->reading());
    runPostedTasks();
  }
  clock->setNow(target);
  runPostedTasks();
}

}  // namespace kit::foundation
