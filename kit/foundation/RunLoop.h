#pragma once
// The main loop. Everything of the game runs on it, on the main thread: timers (ordered by fire date,
// ties in scheduling order), delayed calls, and tasks posted from other threads.
//
// post() is the one entry that may be called from any thread; it wakes a sleeping loop. Everything
// else is main-thread only.
//
// Under a virtual clock, advance(seconds) moves time forward, firing every timer that falls due at
// its exact fire date (the clock reads that date inside the callback), in order.
//
// Under the real clock time is logical as well (Clock.h): a timer's callback reads its due date as
// now, however late it runs; a repeating timer that has fallen behind fires every occurrence it
// missed, each at its own date, so a count of ticks keeps its length. A backend hands every input
// event and every frame to dispatch() with its time stamp: what fell due up to that moment fires
// first, then the handler runs reading the stamp as now. So a touch stamped 5.001 s is handled
// after a timer due at 5.000 s even when that timer runs late, and a late frame may delay the
// picture but never what the game decides.
//
// The loop never spins: with nothing due it sleeps in its Waiter until the next fire date or a post.
// A backend installs a Waiter of its own to sleep in its event wait (and to draw frames meanwhile).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Timer.h"

namespace kit::foundation {

class RunLoop {
 public:
  class Waiter {
   public:
    virtual ~Waiter() = default;
    // Sleeps until DATE (seconds since the epoch, may be infinity) on the current clock, or until
    // wake() is called, or until the waiter has work of its own done (events dispatched). May return early.
    virtual void waitUntil(double date) = 0;
    // Called from any thread after a post.
    virtual void wake() = 0;
  };

  static RunLoop& main();

  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // addTimer:forMode: — schedules TIMER (a timer already scheduled or invalid is left alone).
  void addTimer(const std::shared_ptr<Timer>& timer);

  // performSelector:withObject:afterDelay: — calls FN once after DELAY seconds. Invalidate the returned
  // timer to cancel the call (an owner that dies first must do so).
  std::shared_ptr<Timer> performSelector(std::function<void()> fn, double afterDelay);

  // Runs HANDLER at logical time STAMP (a backend's input event or frame, its time stamp mapped onto
  // the clock): first every timer due up to STAMP, each at its own date, then HANDLER, with now()
  // reading STAMP. A stamp before what has already been handled is taken as that (events come in
  // order, but a timer may have run before an event stamped earlier reached the queue); one past
  // the clock's reading is taken as the reading.
  void dispatch(double stamp, const std::function<void()>& handler);
  // The same for a frame drawn at STAMP (DRAW draws it), with one difference: work that waits for
  // a still screen (performWhenStill) is not done in a frame's pass but in a pass of its own just
  // after it, so a file written never lengthens the frame that shows the screen standing still.
  void dispatchFrame(double stamp, const std::function<void()>& draw);

  // A callback (a timer's, a task's, a piece of waiting work) that throws ends its own task only:
  // the exception leaves the call that ran it (runDue, advance, dispatch, flushWaitingWork) for the
  // backend to catch, and the loop stays whole. The timer is not fired again; the tasks posted
  // after it and the work waiting behind it still run, on later passes (at a flush, at once).
  // (The desktop lets such an exception end the game, with a crash report; the page catches it at
  // its edge and plays on.)

  // Thread-safe: runs TASK on this loop soon, in posting order.
  void post(std::function<void()> task);

  // Work under way on another thread that will post() its outcome here. Both calls are thread-safe;
  // end after the outcome's post(). Under a virtual clock, advance() and runDue() first wait until
  // no such work is left: work elsewhere takes no virtual time, so a test or a replay sees its
  // outcome at the instant it was asked for. Under a real clock nothing waits for it.
  void beginBackgroundWork();
  void endBackgroundWork();

  // Work that must happen but may wait while the player watches something turn (a file written
  // while the screen flips): noteBusyUntil(DATE) says the screen is busy until DATE (at most
  // kLongestBusy seconds ahead); busyFor() is how long it still is, 0 when it is still.
  // performWhenStill(FN) runs FN on the loop's next pass once the screen is still, in the order
  // asked, one a pass, never a frame's (dispatchFrame); flushWaitingWork() runs all that waits, now
  // (a page going away).
  static constexpr double kLongestBusy = 2.0;
  void noteBusyUntil(double date);
  double busyFor() const;
  void performWhenStill(std::function<void()> fn);
  void flushWaitingWork();
  std::size_t waitingWorkCount() const { return _waiting.size(); }

  // Runs until quit().
  void run();
  // Runs until DATE has come (or quit()), and what fell due by then. Under a virtual clock this is
  // advance(DATE - now).
  void runUntil(double date);
  void quit();

  // Virtual clock only: moves time forward by SECONDS, firing all that falls due in order.
  void advance(double seconds);
  // The same, up to DATE on the clock (a DATE in the past moves nothing but runs what is due).
  void advanceTo(double date);

  // For backends and tests.
  double nextFireDate() const;  // infinity when no timer is scheduled
  std::size_t scheduledTimerCount() const { return _timers.size(); }
  // Runs posted tasks and the timers due now. Returns whether anything ran.
  bool runDue();
  void setWaiter(Waiter* waiter);  // not owned; nullptr restores the built-in one
  // Invalidates every scheduled timer and drops posted tasks (a harness tearing down a game), after
  // waiting for the background work under way, so none of it posts into the next game.
  void invalidateAllTimers();

 private:
  friend class Timer;
  void removeTimer(Timer& timer);
  bool runPostedTasks();
  bool fireNextDue(double now);

  std::map<Timer::Key, std::shared_ptr<Timer>> _timers;
  std::uint64_t _nextSequence = 1;
  bool _quit = false;

  void waitForBackgroundWork();
  void runWaitingWorkWhenStill();
  void runFirstWaiting();  // the first piece of waiting work; should it throw, the rest at later passes

  double _busyUntil = -std::numeric_limits<double>::infinity();
  std::deque<std::function<void()>> _waiting;
  std::shared_ptr<Timer> _waitingTimer;
  bool _drawingFrame = false;  // inside dispatchFrame

  std::mutex _postMutex;
  std::deque<std::function<void()>> _posted;
  std::size_t _backgroundWork = 0;  // guarded by _postMutex
  std::condition_variable _backgroundDone;

  class DefaultWaiter;
  std::unique_ptr<DefaultWaiter> _defaultWaiter;
  Waiter* _waiter;
};

}  // namespace kit::foundation
