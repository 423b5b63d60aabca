#pragma once
// Waiting for deliveries from the transfer thread without sleeping: the main run loop's waiter is
// replaced (once, for the whole test program, since the transfer thread may post at any moment) by
// one that counts posts and lets a test block until the next one arrives.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "kit/foundation/RunLoop.h"

namespace popsheet::test {

class PostWaiter final : public kit::foundation::RunLoop::Waiter {
 public:
  // Installed on the main run loop at the first call; lives as long as the process.
  static PostWaiter& installed() {
    static PostWaiter* waiter = [] {
      auto* w = new PostWaiter;
      kit::foundation::RunLoop::main().setWaiter(w);
      return w;
    }();
    return *waiter;
  }

  void waitUntil(double date) override {
    (void)date;  // the tests never run the loop through run(); a bounded wait is all it needs
    waitForPostAfter(posts(), std::chrono::milliseconds(100));
  }
  void wake() override {
    {
      std::lock_guard lock(_mutex);
      ++_posts;
    }
    _cv.notify_all();
  }

  std::uint64_t posts() const {
    std::lock_guard lock(_mutex);
    return _posts;
  }
  // Blocks until more than SEEN posts have been made (true) or WAIT has passed.
  bool waitForPostAfter(std::uint64_t seen, std::chrono::milliseconds wait) {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, wait, [&] { return _posts > seen; });
  }

 private:
  mutable std::mutex _mutex;
  std::condition_variable _cv;
  std::uint64_t _posts = 0;
};

// Runs the main loop's posted tasks until DONE holds. Each pass waits at most 100 ms for the next
// post; it gives up after ROUNDS such waits in which nothing was posted (a transfer that went
// silent), however many posts came between them: a body read in many small pieces on a busy machine
// is many posts, each a pass of its own. (A bound on all passes stops one that never ends.)
// Returns DONE().
inline bool pumpUntil(const std::function<bool()>& done, int rounds = 200) {
  auto& waiter = PostWaiter::installed();
  for (long passes = 0, idle = 0; idle < rounds && passes < 1000000; ++passes) {
    std::uint64_t seen = waiter.posts();
    kit::foundation::RunLoop::main().runDue();
    if (done()) return true;
    if (!waiter.waitForPostAfter(seen, std::chrono::milliseconds(100))) ++idle;
  }
  kit::foundation::RunLoop::main().runDue();
  return done();
}

// Blocks, running nothing, until COUNT more posts have been made since SINCE (true) or the bound passes.
inline bool waitForPosts(std::uint64_t since, std::uint64_t count, int rounds = 100) {
  auto& waiter = PostWaiter::installed();
  for (int i = 0; i < rounds; ++i) {
    if (waiter.posts() >= since + count) return true;
    waiter.waitForPostAfter(waiter.posts(), std::chrono::milliseconds(100));
  }
  return waiter.posts() >= since + count;
}

}  // namespace popsheet::test
