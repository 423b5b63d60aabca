#include "kit/backend/web/WebBoundary.h"

#include <string>
#include <typeinfo>

#include "kit/backend/web/WebImports.h"
#include "kit/foundation/Exceptions.h"
#include "kit/foundation/Log.h"

// Every C++ throw of the module passes here first (the link wraps libc++abi's __cxa_throw, see
// CMakeLists.txt): the page notes the stack where it was thrown, for the report should nothing of
// the game catch it. Throws are rare in the game, so the note costs nothing a player sees.
extern "C" [[noreturn]] void __real___cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*));
extern "C" [[noreturn]] void __wrap___cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*)) {
  popsheet_page_thrown();
  __real___cxa_throw(thrown, type, destroy);
}

namespace kit::backend::web {

void reportUncaughtException(const char* where) noexcept {
  // Nothing here may throw: without the memory to describe it, the report says only what it was.
  try {
    std::string message =
        std::string(foundation::kUncaughtException) + " " + foundation::describeCurrentException() + " (in " + where + ")";
    // In the game's log every time (the console, the trace); the page keeps the first few as reports.
    foundation::log(message);
    popsheet_page_exception(message.c_str());
  } catch (...) {
    popsheet_page_exception(foundation::kUncaughtException);
  }
}

}  // namespace kit::backend::web
