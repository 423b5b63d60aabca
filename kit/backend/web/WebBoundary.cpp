#include "kit/backend/web/WebBoundary.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "kit/backend/web/WebImports.h"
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
    std::string message = "Uncaught C++ exception ";
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
      message += "of an unknown type";
    } else {
      int status = 0;
      char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      message += status == 0 && name ? name : type->name();
      std::free(name);
    }
    try {
      throw;
    } catch (const std::exception& e) {
      message += std::string(": ") + e.what();
    } catch (...) {
    }
    message += std::string(" (in ") + where + ")";
    // In the game's log every time (the console, the trace); the page keeps the first few as reports.
    foundation::log(message);
    popsheet_page_exception(message.c_str());
  } catch (...) {
    popsheet_page_exception("Uncaught C++ exception");
  }
}

}  // namespace kit::backend::web
