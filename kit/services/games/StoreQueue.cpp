/*
 * Work passes through a locked queue to one thread, and the function it returns is posted to the
 * main run loop.
 */
#include "kit/services/games/StoreQueue.h"

#include "kit/foundation/RunLoop.h"

namespace kit::services::games {

StoreQueue& StoreQueue::shared() {
  static StoreQueue queue;
  return queue;
}

StoreQueue::StoreQueue() : _alive(std::make_shared<bool>(true)) {
  foundation::RunLoop::main();  // made first, so it outlives this queue's thread at exit
  _thread = std::thread([this] { run(); });
}

StoreQueue::~StoreQueue() {
  *_alive = false;
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_one();
  _thread.join();
}

void StoreQueue::perform(Store& store, Work work) {
  // Counted before the item is queued, so the matching end in run() cannot come first.
  foundation::RunLoop::main().beginBackgroundWork();
  {
    std::lock_guard lock(_mutex);
    _queue.push_back({&store, std::move(work)});
  }
  _wake.notify_one();
}

void StoreQueue::run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_queue.empty()) return;  // stopping, and all queued work done
      item = std::move(_queue.front());
      _queue.pop_front();
    }
    // Runs with the lock released, so perform() never waits for a slow store.
    std::function<void()> then = item.work ? item.work(*item.store) : nullptr;
    auto& loop = foundation::RunLoop::main();
    if (then) {
      loop.post([alive = _alive, then = std::move(then)] {
        if (*alive) then();
      });
    }
    // Comes after the post, so the follow-up is already queued when the work stops counting.
    loop.endBackgroundWork();
  }
}

}  // namespace kit::services::games
