#pragma once
// A web address the kit can fetch: an absolute http or https URL with a host. Anything else (no
// scheme, another scheme, no host, spaces, control or non-ASCII characters that are not
// percent-encoded, a host whose percent escapes decode to such bytes) is no URL here, so a caller holding a URL knows a transfer can be made for it.

#include <optional>
#include <string>
#include <string_view>

namespace kit::net {

class URL {
 public:
  // nullopt when TEXT is not an absolute http or https URL with a host.
  static std::optional<URL> URLWithString(std::string_view text);

  // The text the URL was made from, unchanged.
  const std::string& absoluteString() const { return _absoluteString; }
  // Lower case: "http" or "https".
  const std::string& scheme() const { return _scheme; }
  const std::string& host() const { return _host; }

  bool operator==(const URL&) const = default;

 private:
  URL() = default;

  std::string _absoluteString;
  std::string _scheme;
  std::string _host;
};

}  // namespace kit::net
