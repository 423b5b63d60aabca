#include "kit/net/URL.h"

#include <cctype>
#include <string>

namespace kit::net {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Characters that no host name may hold, once its percent escapes are decoded. A decoded host is
// printable ASCII like the text it came from ("http://%80/" is no URL; a name beyond ASCII comes
// in its xn-- form), so a host quoted in a log or a trace line stays one line of plain text.
bool isHostNameCharacter(char c) {
  static constexpr std::string_view kForbidden = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()";
  auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7f && kForbidden.find(c) == std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "ex%41mple.org" is "exAmple.org"; nothing when it holds a forbidden character.
std::optional<std::string> decodedHostName(std::string_view host) {
  std::string out;
  for (std::size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '%') {
      int high = i + 2 < host.size() ? hexValue(host[i + 1]) : -1;
      int low = i + 2 < host.size() ? hexValue(host[i + 2]) : -1;
      if (high >= 0 && low >= 0) {  // anything else stays as written
        c = static_cast<char>(high * 16 + low);
        i += 2;
      }
    }
    if (!isHostNameCharacter(c)) return std::nullopt;
    out += c;
  }
  return out;
}

// Inside the brackets of "[::1]": hexadecimal digits, colons and dots (an IPv4 tail), at least two
// colons, then perhaps a zone ("%25eth0").
bool isIPv6Literal(std::string_view address) {
  if (auto zone = address.find('%'); zone != std::string_view::npos) {
    for (char c : address.substr(zone + 1)) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    }
    address = address.substr(0, zone);
  }
  int colons = 0;
  for (char c : address) {
    if (c == ':') {
      ++colons;
    } else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.') {
      return false;
    }
  }
  return colons >= 2;
}

bool isPort(std::string_view port) {
  if (port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

// The host of AUTHORITY ("user@host:port"), or nothing when it has none or a malformed one.
std::optional<std::string> hostOf(std::string_view authority) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view port;
  std::string host;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos || !isIPv6Literal(authority.substr(1, close - 1))) return std::nullopt;
    host = std::string(authority.substr(0, close + 1));
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    auto colon = authority.find(':');
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    auto name = decodedHostName(authority.substr(0, colon));
    if (!name) return std::nullopt;
    host = std::move(*name);
  }
  if (host.empty() || !isPort(port)) return std::nullopt;
  return host;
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
  // The authority must follow the scheme at once: "http:///path" and "http:/path" have no host.
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon, 3) != "://" || colon + 3 >= text.size()) return std::nullopt;
  char first = text[colon + 3];
  if (first == '/' || first == '?' || first == '#') return std::nullopt;
  // No scheme guessing and no default scheme: "example.org/x" is no absolute URL.
  std::string scheme = lower(text.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(colon + 3);
  auto host = hostOf(rest.substr(0, rest.find_first_of("/?#")));
  if (!host) return std::nullopt;
  URL url;
  url._absoluteString = std::string(text);
  url._scheme = std::move(scheme);
  url._host = std::move(*host);
  return url;
}

}  // namespace kit::net
