/*
 * Runs a request's work on the store's thread, then returns a second function that reports the
 * outcome on the main run loop.
 */
#include "kit/services/games/Delivery.h"

#include <string>

#include "kit/foundation/Trace.h"
#include "kit/services/games/StoreQueue.h"

namespace kit::services::games::detail {

void trace(std::string_view details) { foundation::trace(kTraceKind, details); }

void request(std::string_view request, std::function<Outcome(Store& store)> work, CompletionHandler completion) {
  // Mutable, so that the name and completion can be moved on into the returned function.
  StoreQueue::shared().perform([name = std::string(request), work = std::move(work),
                                completion = std::move(completion)](Store& store) mutable -> std::function<void()> {
    Outcome outcome = work(store);
    return [name = std::move(name), outcome = std::move(outcome), completion = std::move(completion)] {
      std::optional<Error> error;
      if (outcome.failure) {
        trace("error " + name + " " + outcome.failure->what);
        error = Error{outcome.failure->description};
      }
      // Runs after a failure too, so work must decide for itself what before does then.
      if (outcome.before) outcome.before();
      if (completion) completion(error);
    };
  });
}

}  // namespace kit::services::games::detail
