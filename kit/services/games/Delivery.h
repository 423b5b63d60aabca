#pragma once
// How every games request is made and ends (internal to the services): the request's work runs on
// the games services' own thread (StoreQueue), so the call that made it returns at once; a failure is
// then traced as "games error REQUEST WHAT", and the completion gets the outcome on the main run
// loop, never inside the call that made the request. Completions run in the order their requests
// were made.

#include <functional>
#include <optional>
#include <string_view>

#include "kit/services/games/Error.h"
#include "kit/services/games/Store.h"

namespace kit::services::games::detail {

inline constexpr std::string_view kTraceKind = "games";

void trace(std::string_view details);

// What a request's work found: its failure, if any, and what runs on the main run loop just ahead
// of the completion (also without one).
struct Outcome {
  std::optional<Store::Failure> failure;
  std::function<void()> before;
};

// Runs WORK on the installed store, on the games services' thread. WORK sees only what it captured
// and the store: it must not touch the main thread's objects (those belong in Outcome::before).
void request(std::string_view request, std::function<Outcome(Store& store)> work, CompletionHandler completion);

}  // namespace kit::services::games::detail
