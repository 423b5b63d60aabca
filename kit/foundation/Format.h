#pragma once
// printf-style formatting for the game's texts, many of which come from translation tables: the
// subset %d %i %@ %s %% with typed arguments, and positions (%1$@) for translations that reorder.
//
// Never undefined behaviour, whatever the format says:
//   - %d / %i with an integer argument: its decimal text; with a string or real: that argument's text;
//   - %@ / %s: the argument's text (an integer in decimal, a string as is);
//   - a placeholder with no argument left (or a position past the end) is written as it stands;
//   - any other conversion (%x, %n, %f, ...) is written as it stands and consumes nothing.
// Length modifiers (h, l, ll, q, z) are accepted and ignored.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

using FormatArg = std::variant<std::int64_t, double, std::string>;

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args);

namespace detail {
inline FormatArg toFormatArg(std::string_view s) { return std::string(s); }
inline FormatArg toFormatArg(const std::string& s) { return s; }
inline FormatArg toFormatArg(const char* s) { return std::string(s ? s : "(null)"); }
inline FormatArg toFormatArg(double d) { return d; }
inline FormatArg toFormatArg(float f) { return static_cast<double>(f); }
template <typename T>
  requires std::is_integral_v<T>
FormatArg toFormatArg(T v) {
  return static_cast<std::int64_t>(v);
}
}  // namespace detail

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return formatArgs(fmt, std::vector<FormatArg>{detail::toFormatArg(args)...});
}

}  // namespace kit
