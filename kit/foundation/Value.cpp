/*
 * Turns a stored JSON value into a 64-bit integer by branching on its type: reals are clamped and
 * truncated, text is parsed digit by digit, and a result outside the range stops at the nearest
 * limit.
 */
#include "kit/foundation/Value.h"

#include <cmath>
#include <limits>
#include <string>

namespace kit::foundation {
namespace {

constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
constexpr auto kHighest = std::numeric_limits<std::int64_t>::max();

std::int64_t fromReal(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exact as a double; INT64_MAX is not.
  if (d >= 9223372036854775808.0) return kHighest;
  if (d <= -9223372036854775808.0) return kLowest;
  return static_cast<std::int64_t>(d);  // truncates toward zero, in range here
}

std::int64_t fromText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulated as a negative number, whose range holds the lowest value too.
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // The division truncates toward zero, so this holds exactly when value * 10 - digit would pass
    // kLowest. With digit 8 the bound is -922337203685477580, and that very value still goes on to
    // give kLowest.
    if (value < (kLowest + digit) / 10) return negative ? kLowest : kHighest;
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == kLowest ? kHighest : -value;
}

}  // namespace

std::int64_t integerValue(const Value& value) {
  // Tested first because is_number_integer() is true for unsigned values too, and those above
  // kHighest must saturate.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kHighest) ? kHighest : static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return fromReal(value.get<double>());
  if (value.is_string()) return fromText(value.get_ref<const std::string&>());
  return 0;
}

}  // namespace kit::foundation
