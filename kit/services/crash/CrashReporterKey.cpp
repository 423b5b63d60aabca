// The crash reporter's key rules, the same on the desktop and in the browser: the form a key must have,
// and the short tag that reports carry in its place (the key itself is never written or logged).

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/services/crash/CrashReporter.h"

namespace kit::services::crash {

bool CrashReporter::isValidAPIKey(std::string_view key) {
  if (key.size() != 40) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Eight hexadecimal digits of the key's 64-bit FNV-1a hash.
std::string CrashReporter::keyTag(std::string_view key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::string text;
  for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789abcdef"[(hash >> shift) & 0xF];
  return text;
}

}  // namespace kit::services::crash
