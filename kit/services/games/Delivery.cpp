#include "kit/services/games/Delivery.h"

#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Trace.h"

namespace kit::services::games::detail {

void trace(std::string_view details) { foundation::trace(kTraceKind, details); }

void deliver(std::string_view request, const std::optional<Store::Failure>& failure, CompletionHandler completion,
             std::function<void()> before) {
  std::optional<Error> error;
  if (failure) {
    trace("error " + std::string(request) + " " + failure->what);
    error = Error{failure->description};
  }
  if (!completion && !before) return;
  foundation::RunLoop::main().post([completion = std::move(completion), before = std::move(before), error] {
    if (before) before();
    if (completion) completion(error);
  });
}

}  // namespace kit::services::games::detail
