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

// Runs the main loop's posted tasks until DONE holds, for at most ROUNDS rounds of one pass each,
// every round waiting at most 100 ms for the next post. Returns DONE().
inline bool pumpUntil(const std::function<bool()>& done, int rounds = 200) {
  auto& waiter = PostWaiter::installed();
  for (int i = 0; i < rounds; ++i) {
    std::uint64_t seen = waiter.posts();
    kit::foundation::RunLoop::main().runDue();
    if (done()) return true;
    waiter.waitForPostAfter(seen, std::chrono::milliseconds(100));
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
