// kit::net::URL for the browser: the same rules as the desktop's (printable ASCII only, the authority
// right after "://", http or https with a host), parsed by the page's own URL parser.

#include "kit/net/URL.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

namespace kit::net {
namespace {

// Writes "scheme\nhost" into a buffer it allocates (the caller frees it); nullptr when it does not parse.
EM_JS(char*, popsheet_parse_url, (const char* text), {
  var out = Module.popsheet.parseURL(UTF8ToString(text));
  if (out === null) return 0;
  var size = lengthBytesUTF8(out) + 1;
  var buffer = _malloc(size);
  stringToUTF8(out, buffer, size);
  return buffer;
});

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return std::nullopt;
  }
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon, 3) != "://" || colon + 3 >= text.size()) return std::nullopt;
  char first = text[colon + 3];
  if (first == '/' || first == '?' || first == '#') return std::nullopt;
  std::string copy(text);
  char* parsed = popsheet_parse_url(copy.c_str());
  if (!parsed) return std::nullopt;
  std::string parts(parsed);
  std::free(parsed);
  auto newline = parts.find('\n');
  std::string scheme = parts.substr(0, newline), host = parts.substr(newline + 1);
  if (host.empty() || (scheme != "http" && scheme != "https")) return std::nullopt;
  URL url;
  url._absoluteString = std::move(copy);
  url._scheme = std::move(scheme);
  url._host = std::move(host);
  return url;
}

}  // namespace kit::net
