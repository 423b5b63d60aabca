// Fuzz target for URL parsing: whatever the kit takes for a URL is an absolute http or https URL
// with a host, kept exactly as given, of printable ASCII only (so it stays on one log line), with
// the authority right after "://"; everything else is refused. Parsing is the same every time.

#include <cctype>
#include <cstdlib>
#include <string>

#include "kit/net/URL.h"
#include "tests/fuzz/url/UrlFuzz.h"

namespace popsheet::fuzz {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string urlViolation(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto url = kit::net::URL::URLWithString(text);
  auto again = kit::net::URL::URLWithString(text);
  if (url.has_value() != again.has_value() || (url && !(*url == *again))) return "two readings differ";
  if (!url) return "";

  if (url->absoluteString() != text) return "the text was changed to " + url->absoluteString();
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f) return "a URL with a byte that is not printable ASCII";
  }
  if (url->scheme() != "http" && url->scheme() != "https") return "scheme " + url->scheme();
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || lower(text.substr(0, colon)) != url->scheme()) return "a scheme the text does not start with";
  if (text.compare(colon, 3, "://") != 0) return "no authority after the scheme";
  if (colon + 3 >= text.size() || text[colon + 3] == '/' || text[colon + 3] == '?' || text[colon + 3] == '#')
    return "an empty authority";
  if (url->host().empty()) return "no host";
  for (unsigned char c : url->host()) {
    if (c <= 0x20 || c >= 0x7f || c == '/' || c == '?' || c == '#') return "host " + url->host();
  }
  return "";
}

}  // namespace popsheet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!popsheet::fuzz::urlViolation(data, size).empty()) std::abort();
  return 0;
}
