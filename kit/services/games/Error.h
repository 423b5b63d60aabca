#pragma once
// What a games request hands its completion: nothing when it went through, an error otherwise.

#include <functional>
#include <optional>
#include <string>

namespace kit::services::games {

struct Error {
  // One line for the diagnostic log; never holds a path, a key or other secrets.
  std::string description;
};

// Called once, later, on the main run loop; never inside the call that made the request. Completions
// of one program's requests run in the order the requests were made. An empty function is allowed.
using CompletionHandler = std::function<void(const std::optional<Error>& error)>;

}  // namespace kit::services::games
