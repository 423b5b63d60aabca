/*
 * Asks the C++ runtime for the current exception's type, demangles the name, and rethrows the
 * exception locally to reach its what(). A failure while the words are built ends in the outer
 * catch.
 */
#include "kit/foundation/Exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace kit::foundation {

std::string describeCurrentException() noexcept {
  try {
    std::string words;
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
      words = "(unknown type)";
    } else {
      int status = 0;
      char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
      // The demangled name is malloc'ed, hence the free below; when demangling fails, the mangled
      // name stands in.
      words = status == 0 && name ? name : type->name();
      std::free(name);
      // Rethrown only when there is one: a rethrow with none ends the process.
      try {
        throw;
      } catch (const std::exception& e) {
        words += std::string(": ") + e.what();
      } catch (...) {
      }
    }
    return words;
  } catch (...) {
    return {};
  }
}

}  // namespace kit::foundation
