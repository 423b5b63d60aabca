#include "kit/net/URL.h"

#include <curl/curl.h>

#include <memory>

namespace kit::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct PartDeleter {
  void operator()(char* p) const { curl_free(p); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(u, which, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
  std::unique_ptr<char, PartDeleter> owned(raw);
  return std::string(raw);
}

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Only printable ASCII: a space, a line break or a raw UTF-8 byte must be percent-encoded. This also
  // keeps log and trace lines that quote a URL on one line.
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return std::nullopt;
  }
  // The authority must follow the scheme at once: libcurl's parser would take "http:///path" or
  // "http:/path" as a URL of host "path".
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon, 3) != "://" || colon + 3 >= text.size()) return std::nullopt;
  char first = text[colon + 3];
  if (first == '/' || first == '?' || first == '#') return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  std::string copy(text);
  // No scheme guessing and no default scheme: "example.org/x" is no absolute URL.
  if (curl_url_set(u.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  // libcurl decodes percent escapes in the host ("http://%80/" has the host byte 0x80): what it
  // gives back must be printable ASCII too (a name beyond ASCII comes in its xn-- form).
  for (char c : *host) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return std::nullopt;
  }
  if (*scheme != "http" && *scheme != "https") return std::nullopt;
  URL url;
  url._absoluteString = std::move(copy);
  url._scheme = std::move(*scheme);
  url._host = std::move(*host);
  return url;
}

}  // namespace kit::net
