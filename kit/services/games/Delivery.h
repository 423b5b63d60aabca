#pragma once
// How every games request ends (internal to the services): a failure is traced as
// "games error REQUEST WHAT", and the completion gets the outcome later on the main run loop, never
// inside the call that made the request. Completions run in the order their requests were made.

#include <functional>
#include <optional>
#include <string_view>

#include "kit/services/games/Error.h"
#include "kit/services/games/Store.h"

namespace kit::services::games::detail {

inline constexpr std::string_view kTraceKind = "games";

void trace(std::string_view details);

// BEFORE, when given, runs on the run loop just ahead of the completion (and also without one).
void deliver(std::string_view request, const std::optional<Store::Failure>& failure, CompletionHandler completion,
             std::function<void()> before = {});

}  // namespace kit::services::games::detail
