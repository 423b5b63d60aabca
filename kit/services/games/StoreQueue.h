#pragma once
// A thread of its own on which the game services' requests do their work on the games store, one
// after another in the order asked, so a store that is locked by another program or slow never holds
// up the main thread. What a piece of work hands back runs on the main run loop, in the same order.
//
// Work under way counts as background work of the main run loop: under a virtual clock (tests,
// headless replays) the loop waits for it, so its outcome comes at the instant it was asked for.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/services/games/Store.h"

namespace kit::services::games {

class StoreQueue {
 public:
  // WORK runs on the queue's thread with the store; the function it returns (if any) then runs on
  // the main run loop. WORK must reach nothing of the main thread but through that function.
  using Work = std::function<std::function<void()>(Store& store)>;

  // The queue the game services use, made at its first use and stopped at exit.
  static StoreQueue& shared();

  StoreQueue();
  // Finishes the work already queued and joins the thread; what that work hands back, and what is
  // still waiting on the main run loop from earlier work, is dropped: it finds no one there.
  ~StoreQueue();
  StoreQueue(const StoreQueue&) = delete;
  StoreQueue& operator=(const StoreQueue&) = delete;

  // Queues WORK on STORE, which must outlive it. Returns at once; any thread.
  void perform(Store& store, Work work);
  // Queues WORK on the installed store (Store::shared(), looked up now).
  void perform(Work work) { perform(Store::shared(), std::move(work)); }

 private:
  struct Item {
    Store* store;
    Work work;
  };
  void run();

  std::shared_ptr<bool> _alive;  // read and cleared on the main thread only
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Item> _queue;
  bool _stopping = false;
  std::thread _thread;  // last: starts once the rest is ready
};

}  // namespace kit::services::games
