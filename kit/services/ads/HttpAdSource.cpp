/*
 * Fetches one creative by HTTP GET and turns the JSON answer into an Ad or an Error. fetch()
 * gathers the body in _body chunk by chunk, and parseCreative() reads it once the transfer
 * finishes with status 200. Transfer results and early failures alike end in finish(), which hands
 * the stored completion over once. cancel() drops the timer, transfer and completion together, so
 * it must run before a new completion is stored.
 */
#include "kit/services/ads/HttpAdSource.h"

#include <nlohmann/json.hpp>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpTransfer.h"
#include "kit/net/URL.h"

namespace kit::services::ads {
namespace {

// Standard base64, padding optional; whitespace is skipped. nullopt for any other character.
std::optional<std::vector<std::uint8_t>> base64Decode(const std::string& text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') { padding = true; continue; }
    else if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    else return std::nullopt;
    if (padding) return std::nullopt;  // data after padding
    // Each character adds 6 bits and a byte leaves once 8 are held: "TW" gives 19 and 22, so 12
    // bits, of which the top 8 are 0x4D and 4 wait. Older bits stay in the buffer, and the 0xFF
    // mask cuts them off.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  // Bits short of a byte are dropped: "TQ==" yields one byte and leaves 4.
  return out;
}

std::string percentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F; a space becomes "%20".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

HttpAdSource::HttpAdSource(std::string serverURL) : _serverURL(std::move(serverURL)) {}

HttpAdSource::~HttpAdSource() { cancel(); }

std::variant<Ad, Error> HttpAdSource::parseCreative(const std::string& body) {
  auto doc = nlohmann::json::parse(body, nullptr, false);
  // With exceptions turned off, malformed JSON parses to a discarded value, which fails this test
  // too.
  if (!doc.is_object()) return Error{"The ad server's answer is not a JSON object"};
  auto image = doc.find("image");
  if (image == doc.end() || !image->is_string()) return Error{"The ad server's answer has no image"};
  auto png = base64Decode(image->get<std::string>());
  if (!png) return Error{"The ad server's image is not base64"};
  auto size = graphics::Image::pixelSizeOfPNG(*png);
  if (!size) return Error{"The ad server's image does not decode"};
  // Checked before imageWithData(), so an oversized picture is refused without being made into an
  // image.
  if (size->width > kMaximumPixelSize.width || size->height > kMaximumPixelSize.height) {
    return Error{"The ad server's image is " + std::to_string(size->width) + " x " + std::to_string(size->height) +
                 " pixels, larger than a banner can use"};
  }
  // The scale follows from the width in pixels: 640 gives 2, 959 still 2, 960 gives 3.
  double scale = size->width >= 3 * 320 ? 3.0 : size->width >= 2 * 320 ? 2.0 : 1.0;
  auto picture = graphics::Image::imageWithData(*png, scale, kMaximumPixelSize);
  if (!picture) return Error{"The ad server's image does not decode"};
  Ad ad{picture, ""};
  // A missing or non-string link leaves clickURL empty, and the banner then uses its house-ad
  // link; an empty string fails the whole ad.
  if (auto url = doc.find("url"); url != doc.end() && url->is_string()) {
    if (!net::URL::URLWithString(url->get<std::string>())) return Error{"The ad's link is not an http or https URL"};
    ad.clickURL = url->get<std::string>();
  }
  return ad;
}

void HttpAdSource::fetch(const std::string& adUnitID, const Request&, Completion completion) {
  cancel();
  _completion = std::move(completion);
  std::string address = _serverURL + (_serverURL.find('?') == std::string::npos ? "?" : "&") + "unit=" +
                        percentEncode(adUnitID);
  auto url = net::URL::URLWithString(address);
  if (!url) {
    failLater("The ad server's address is not an http or https URL");
    return;
  }
  _body.clear();
  net::HttpTransfer::Callbacks callbacks;
  callbacks.didReceiveData = [this](std::string_view chunk) { _body.append(chunk); };
  callbacks.didFailWithError = [this](const std::string& reason) { finish(Error{reason}); };
  callbacks.didFinishLoading = [this](long status) {
    if (status != 200) {
      finish(Error{"The ad server answered " + std::to_string(status)});
      return;
    }
    // The result is a value of its own, so a completion that fetches again may clear _body.
    finish(parseCreative(_body));
  };
  _transfer = net::HttpTransfer::transferWithURL(*url, std::move(callbacks));
  if (!_transfer) {
    failLater("The ad request could not be made");
    return;
  }
  _transfer->start();
}

// Reported on the run loop like any answer, never inside the request.
void HttpAdSource::failLater(std::string why) {
  // Kept in _pending so that cancel() can withdraw the failure before it runs.
  _pending = foundation::RunLoop::main().performSelector([this, why] { finish(Error{why}); }, 0);
}

void HttpAdSource::cancel() {
  if (_pending) _pending->invalidate();
  _pending.reset();
  if (_transfer) _transfer->cancel();
  _transfer.reset();
  _completion = nullptr;
}

void HttpAdSource::finish(std::variant<Ad, Error> result) {
  // Taken out first: the completion may fetch again, or destroy the banner and this source with it.
  Completion completion = std::move(_completion);
  // Moving from a std::function need not empty it. Clearing after the call instead would wipe the
  // completion of a nested fetch().
  _completion = nullptr;
  if (completion) completion(std::move(result));
}

}  // namespace kit::services::ads
