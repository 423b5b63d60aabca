#pragma once
// An exception that nothing in the game caught, in words for the log and a crash report:
// "std::runtime_error: what it said" (the type, demangled, then what() of a std::exception), or
// "(unknown type)" when the runtime cannot tell its type. Both editions' crash reports use it: the
// page's for an exception that reaches the page's edge, the desktop's for one that ends the game.

#include <string>

namespace kit::foundation {

// Describes the exception being handled (inside a catch block, or in a terminate handler while the
// exception that called it is current); with none, "(unknown type)". Throws nothing: without the memory for the words it
// returns an empty string.
std::string describeCurrentException() noexcept;

// The first words of the log line and the report of an exception that nothing caught, before its
// description.
inline constexpr const char* kUncaughtException = "Uncaught C++ exception";

}  // namespace kit::foundation
