// kit::services::games::StoreQueue in the browser, which gives the page one thread: the work runs on
// the main run loop, one piece after another in the order asked, on the loop's next pass after it
// was asked for (never inside the caller's call), and what it hands back runs right after it. The
// browser's store answers at once, so the page is not held up; its writes wait while the screen
// flips (RunLoop::performWhenStill) and are made at once when the page goes away.

#include "kit/services/games/StoreQueue.h"

#include "kit/foundation/RunLoop.h"

namespace kit::services::games {

StoreQueue& StoreQueue::shared() {
  static StoreQueue queue;
  return queue;
}

StoreQueue::StoreQueue() : _alive(std::make_shared<bool>(true)) {}

StoreQueue::~StoreQueue() { *_alive = false; }

void StoreQueue::perform(Store& store, Work work) {
  foundation::RunLoop::main().performWhenStill([alive = _alive, store = &store, work = std::move(work)] {
    if (!*alive || !work) return;
    if (auto then = work(*store)) then();
  });
}

void StoreQueue::run() {}

}  // namespace kit::services::games
