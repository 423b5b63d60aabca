#pragma once
// Where the page calls into the game: an animation frame, a browser timer, a touch, a key, the name
// field's text, a download's bytes, the page hiding or showing. Each such call runs its part of the
// game through fromPage, so a C++ exception that nothing in the game caught ends there, at the
// page's edge, and never unwinds through the page's own code: the page keeps a crash report of it
// (its type, what() and the stack where it was thrown; js/page.js), the game's log and the trace
// ("crash") say the same words, and the page goes on with its next event. The game's state is what the interrupted
// event left; the run loop itself stays whole (a timer whose callback threw is not fired again).

#include <utility>

namespace kit::backend::web {

// Tells the page of the exception being handled (call inside a catch block only). WHERE names the
// page's call ("a timer", "a touch").
void reportUncaughtException(const char* where) noexcept;

template <class Body>
void fromPage(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    reportUncaughtException(where);
  }
}

}  // namespace kit::backend::web
