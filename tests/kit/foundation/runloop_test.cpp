#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "tests/support/VirtualTime.h"

using kit::foundation::RunLoop;
using kit::foundation::Timer;
using popsheet::test::VirtualTime;

namespace {

struct Fired {
  std::string name;
  double at;
};

class RunLoopTest : public ::testing::Test {
 protected:
  VirtualTime time{100.0};
  std::vector<Fired> fired;

  Timer::Callback record(std::string name) {
    return [this, name](const std::shared_ptr<Timer>&) { fired.push_back({name, time.now() - 100.0}); };
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& f : fired) out.push_back(f.name);
    return out;
  }
};

TEST_F(RunLoopTest, FiresInTimeOrderAtExactTimesAndTiesInSchedulingOrder) {
  Timer::scheduledTimerWithTimeInterval(2.0, record("b"), false);
  Timer::scheduledTimerWithTimeInterval(1.0, record("a"), false);
  Timer::scheduledTimerWithTimeInterval(2.0, record("c"), false);
  RunLoop::main().performSelector([this] { fired.push_back({"d", time.now() - 100.0}); }, 2.0);
  time.advance(1.5);
  EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
  time.advance(10.0);
  ASSERT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_DOUBLE_EQ(fired[0].at, 1.0);
  EXPECT_DOUBLE_EQ(fired[1].at, 2.0);
  EXPECT_DOUBLE_EQ(fired[3].at, 2.0);
  EXPECT_DOUBLE_EQ(time.now(), 111.5);
}

TEST_F(RunLoopTest, TimerInvalidatedFromAnotherTimersCallbackNeverFires) {
  auto victim = Timer::scheduledTimerWithTimeInterval(1.0, record("victim"), false);
  Timer::scheduledTimerWithTimeInterval(0.5, [&](const std::shared_ptr<Timer>&) { victim->invalidate(); }, false);
  time.advance(5.0);
  EXPECT_TRUE(fired.empty());
  EXPECT_FALSE(victim->isValid());
  EXPECT_EQ(RunLoop::main().scheduledTimerCount(), 0u);
}

TEST_F(RunLoopTest, SameTimeKillerScheduledLaterCannotStopEarlierTie) {
  auto first = Timer::scheduledTimerWithTimeInterval(1.0, record("first"), false);
  Timer::scheduledTimerWithTimeInterval(1.0, [&](const std::shared_ptr<Timer>&) { first->invalidate(); }, false);
  time.advance(1.0);
  EXPECT_EQ(names(), (std::vector<std::string>{"first"}));
}

TEST_F(RunLoopTest, ARepeatingTimerFallenBehindFiresEveryTickEachReadingItsOwnDate) {
  int calls = 0;
  std::vector<double> readings;
  auto t = Timer::scheduledTimerWithTimeInterval(1.0, [&](const std::shared_ptr<Timer>&) {
    fired.push_back({"tick", time.now() - 100.0});
    readings.push_back(time.clock().reading() - 100.0);
    if (++calls == 2) time.clock().setNow(time.clock().reading() + 1.5);  // a callback that takes 1.5 s
  }, true);
  time.advance(6.0);
  std::vector<double> at;
  for (auto& f : fired) at.push_back(f.at);
  // 1, 2 (slow, ends at 3.5), then 3 at once (late, but reading its own date), 4, 5, 6.
  EXPECT_EQ(at, (std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
  EXPECT_EQ(readings, (std::vector<double>{1.0, 2.0, 3.5, 4.0, 5.0, 6.0}));
  t->invalidate();
}

TEST_F(RunLoopTest, AnInputIsHandledAtItsStampAfterWhatFellDueBeforeItHoweverLateTheLoopRuns) {
  Timer::scheduledTimerWithTimeInterval(5.0, record("timer at 5"), false);
  Timer::scheduledTimerWithTimeInterval(5.002, record("timer at 5.002"), false);
  time.clock().setNow(100.0 + 5.010);  // the loop ran late: nothing has fired yet
  auto input = [&](const char* name) { return [&, name] { fired.push_back({name, time.now() - 100.0}); }; };
  const struct {
    double stamp;
    const char* name;
  } inputs[] = {
      {5.001, "touch stamped 5.001"},         // after the timer due before it, before the one after
      {4.999, "touch stamped 4.999"},         // queued behind: never before what was handled
      {9.0, "touch stamped in the future"},   // at the clock's reading
  };
  for (const auto& in : inputs) RunLoop::main().dispatch(100.0 + in.stamp, input(in.name));
  std::vector<std::pair<std::string, double>> got;
  for (auto& f : fired) got.emplace_back(f.name, std::round((f.at) * 1e6) / 1e6);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"timer at 5", 5.0},
                                                             {"touch stamped 5.001", 5.001},
                                                             {"touch stamped 4.999", 5.001},
                                                             {"timer at 5.002", 5.002},
                                                             {"touch stamped in the future", 5.01}}));
}

TEST_F(RunLoopTest, RepeatingTimerInvalidatedInItsOwnCallbackStops) {
  int calls = 0;
  auto t = Timer::scheduledTimerWithTimeInterval(1.0, [&](const std::shared_ptr<Timer>& self) {
    if (++calls == 3) self->invalidate();
  }, true);
  time.advance(10.0);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(t->isValid());
}

TEST_F(RunLoopTest, UnscheduledTimerFiresOnlyOnceAddedAndOneShotEndsInvalid) {
  auto t = Timer::timerWithTimeInterval(2.0, record("late"), false);
  time.advance(1.0);
  EXPECT_TRUE(fired.empty());
  RunLoop::main().addTimer(t);
  RunLoop::main().addTimer(t);  // a second add changes nothing
  time.advance(0.5);
  EXPECT_TRUE(fired.empty());
  time.advance(1.0);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_DOUBLE_EQ(fired[0].at, 2.0);  // its fire date was fixed when it was made
  EXPECT_FALSE(t->isValid());
  time.advance(5.0);
  EXPECT_EQ(fired.size(), 1u);
}

TEST_F(RunLoopTest, CancelledDelayedCallDoesNotRun) {
  bool ran = false;
  auto call = RunLoop::main().performSelector([&] { ran = true; }, 0.3);
  call->invalidate();
  time.advance(1.0);
  EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, TimerScheduledFromACallbackForAnEarlierTimeStillRunsInOrder) {
  Timer::scheduledTimerWithTimeInterval(1.0, [&](const std::shared_ptr<Timer>&) {
    fired.push_back({"outer", time.now() - 100.0});
    Timer::scheduledTimerWithTimeInterval(0.25, record("inner"), false);
  }, false);
  Timer::scheduledTimerWithTimeInterval(1.5, record("later"), false);
  time.advance(2.0);
  EXPECT_EQ(names(), (std::vector<std::string>{"outer", "inner", "later"}));
  EXPECT_DOUBLE_EQ(fired[1].at, 1.25);
}

// Real time: a loop with nothing to do sleeps, and a task posted from another thread wakes it.
TEST(RunLoopRealTime, PostFromAnotherThreadWakesASleepingLoop) {
  RunLoop loop;
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    loop.post([&] {
      ran = true;
      loop.quit();
    });
  });
  loop.run();  // nothing scheduled: would sleep for ever without the post
  poster.join();
  EXPECT_TRUE(ran);
}

TEST(RunLoopRealTime, RunUntilReturnsAfterTheDateAndFiresDueTimers) {
  RunLoop loop;
  int fired = 0;
  auto t = Timer::timerWithTimeInterval(0.01, [&](const std::shared_ptr<Timer>&) { ++fired; }, false);
  loop.addTimer(t);
  loop.runUntil(kit::foundation::Clock::current().now() + 0.05);
  EXPECT_EQ(fired, 1);
}

// A clock of the real kind (not virtual) that reads what the test sets: logical time on it is whole
// microseconds, so a stamp and a due date a few ulps apart, in the same microsecond, are one moment.
class SetClock final : public kit::foundation::Clock {
 public:
  double reading() const override { return at; }
  bool isVirtual() const override { return false; }
  double at = 1.8e9 + 0.1234567;  // a date of today's size, where doubles are 0.24 us apart
};

TEST(RunLoopRealTime, AStampInTheMicrosecondOfADueDateComesAfterTheTimerAndOneBeforeItFirst) {
  SetClock clock;
  kit::foundation::Clock::setCurrent(&clock);
  RunLoop& loop = RunLoop::main();
  const struct {
    double offset;  // of the input's stamp from the timer's due date, in seconds
    bool timerFirst;
  } cases[] = {{-3e-7, true}, {4e-7, true}, {0, true}, {-7e-7, false}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.offset);
    std::vector<std::string> order;
    std::vector<double> at;
    auto timer = Timer::scheduledTimerWithTimeInterval(2.0, [&](const std::shared_ptr<Timer>&) {
      order.push_back("timer");
      at.push_back(kit::foundation::Clock::current().now());
    }, false);
    double due = timer->fireDate().secondsSinceEpoch;
    EXPECT_EQ(due, std::round(due * 1e6) / 1e6) << "due on a whole microsecond";
    clock.at = due + 0.5;  // the loop runs late
    loop.dispatch(due + tc.offset, [&] {
      order.push_back("input");
      at.push_back(kit::foundation::Clock::current().now());
    });
    if (!tc.timerFirst) loop.dispatch(due + 0.25, [] {});
    EXPECT_EQ(order, tc.timerFirst ? (std::vector<std::string>{"timer", "input"})
                                   : (std::vector<std::string>{"input", "timer"}));
    EXPECT_EQ(at[tc.timerFirst ? 0 : 1], due) << "the timer reads its own date";
  }
  loop.invalidateAllTimers();
  kit::foundation::Clock::setCurrent(nullptr);
}

}  // namespace

// Work that may wait (a file written) runs once the screen is still, in the order asked; a busy
// screen holds it at most kLongestBusy seconds; a page going away runs it at once.
TEST_F(RunLoopTest, WorkThatMayWaitRunsInOrderOnceTheScreenIsStillOrAtAFlush) {
  auto& loop = RunLoop::main();
  auto work = [this](std::string name) { return [this, name] { fired.push_back({name, time.now() - 100.0}); }; };
  loop.performWhenStill(work("still"));  // nothing busy: the next pass
  time.advance(0.01);
  ASSERT_EQ(names(), (std::vector<std::string>{"still"}));

  loop.noteBusyUntil(time.now() + 0.85);  // a flip
  EXPECT_NEAR(loop.busyFor(), 0.85, 1e-9);
  loop.performWhenStill(work("a"));
  loop.performWhenStill([&] { fired.push_back({"b", time.now() - 100.0}); loop.performWhenStill(work("c")); });
  time.advance(0.5);
  loop.noteBusyUntil(time.now() + 0.85);  // another, begun meanwhile
  time.advance(0.8);
  EXPECT_EQ(names().size(), 1u) << "nothing while the screen turns";
  time.advance(0.1);
  ASSERT_EQ(names(), (std::vector<std::string>{"still", "a", "b", "c"}));
  EXPECT_NEAR(fired[1].at, 1.36, 1e-9);

  loop.noteBusyUntil(time.now() + 1e9);  // never still: held no longer than kLongestBusy
  loop.performWhenStill(work("held"));
  time.advance(RunLoop::kLongestBusy);
  EXPECT_EQ(names().back(), "held");

  loop.noteBusyUntil(time.now() + 1.0);
  loop.performWhenStill(work("flushed"));
  loop.flushWaitingWork();  // the page hides
  EXPECT_EQ(names().back(), "flushed");
  EXPECT_EQ(loop.waitingWorkCount(), 0u);
  time.advance(2.0);
  EXPECT_EQ(names().size(), 6u) << "flushed work runs once";
}

// Work that waits for a still screen is done before an input that comes after its time, as any
// timer is, but never in a frame's pass: the frame that shows the screen standing still is drawn
// first, and the work runs in a pass of its own just after it.
TEST_F(RunLoopTest, WaitingWorkRunsAfterAFrameDueWithItNotInsideIt) {
  auto& loop = RunLoop::main();
  const struct {
    const char* name;
    bool frame;
    std::vector<std::string> inThePass, afterTheNext;
  } cases[] = {
      {"an input", false, {"work", "handler"}, {"work", "handler"}},
      {"a frame", true, {"handler"}, {"handler", "work"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fired.clear();
    loop.performWhenStill([this] { fired.push_back({"work", time.now() - 100.0}); });
    time.clock().setNow(time.now() + 0.010);  // the loop ran late: the work is due, nothing has run
    auto handler = [this] { fired.push_back({"handler", time.now() - 100.0}); };
    if (c.frame) {
      loop.dispatchFrame(time.now(), handler);
    } else {
      loop.dispatch(time.now(), handler);
    }
    EXPECT_EQ(names(), c.inThePass);
    time.advance(0.010);
    EXPECT_EQ(names(), c.afterTheNext);
    EXPECT_EQ(loop.waitingWorkCount(), 0u);
  }
}

// A callback that throws ends its own task, and the loop stays whole: the exception leaves the call
// that ran it (the page catches it there and plays on), the timer is not fired again, and what was
// posted after it or waits behind it still runs, on a later pass.
TEST_F(RunLoopTest, ACallbackThatThrowsEndsOnlyItsOwnTask) {
  auto& loop = RunLoop::main();
  auto work = [this](std::string name) { return [this, name] { fired.push_back({name, time.now() - 100.0}); }; };
  auto fault = [] { throw std::runtime_error("a fault"); };

  // Tasks posted in one batch.
  loop.post(work("posted 1"));
  loop.post(fault);
  loop.post(work("posted 2"));
  EXPECT_THROW(loop.runDue(), std::runtime_error);
  EXPECT_EQ(names(), (std::vector<std::string>{"posted 1"}));
  loop.post(work("posted 3"));
  loop.runDue();
  EXPECT_EQ(names(), (std::vector<std::string>{"posted 1", "posted 2", "posted 3"})) << "in posting order";

  // Work that waits for a still screen, one piece a pass.
  fired.clear();
  loop.performWhenStill(work("still 1"));
  loop.performWhenStill(fault);
  loop.performWhenStill(work("still 2"));
  EXPECT_THROW(time.advance(0.01), std::runtime_error);
  EXPECT_EQ(names(), (std::vector<std::string>{"still 1"}));
  time.advance(0.01);
  EXPECT_EQ(names(), (std::vector<std::string>{"still 1", "still 2"}));

  // The same work flushed (the page hiding, with perhaps no pass to come): the rest runs at once.
  fired.clear();
  loop.noteBusyUntil(time.now() + 0.5);
  loop.performWhenStill(fault);
  loop.performWhenStill(work("flushed"));
  EXPECT_THROW(loop.flushWaitingWork(), std::runtime_error);
  EXPECT_EQ(names(), (std::vector<std::string>{"flushed"}));
  EXPECT_EQ(loop.waitingWorkCount(), 0u);
  time.advance(0.6);
  EXPECT_EQ(names(), (std::vector<std::string>{"flushed"})) << "once";

  // A repeating timer that throws fires no more; the timers after it keep their dates.
  fired.clear();
  auto faulty = Timer::scheduledTimerWithTimeInterval(0.1, [](const std::shared_ptr<Timer>&) { throw std::runtime_error("a fault"); }, true);
  auto later = Timer::scheduledTimerWithTimeInterval(0.2, record("later"), false);
  const double start = time.now() - 100.0;
  EXPECT_THROW(time.advance(0.15), std::runtime_error);
  time.advance(0.5);
  ASSERT_EQ(names(), (std::vector<std::string>{"later"}));
  EXPECT_NEAR(fired[0].at - start, 0.2, 1e-9);
  EXPECT_EQ(loop.scheduledTimerCount(), 0u);
}
