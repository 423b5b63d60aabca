// Fuzz target for the ad server's answer (JSON, base64, PNG): no answer may crash the game or take
// it over. An answer that is not a JSON object is refused; an ad that comes out has a picture with
// pixels, at scale 2 exactly when it is 640 pixels wide or more, and a link that is empty or http(s).

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "kit/graphics/CairoEngine.h"
#include "kit/graphics/Engine.h"
#include "kit/graphics/Image.h"
#include "kit/net/URL.h"
#include "kit/services/ads/HttpAdSource.h"
#include "tests/fuzz/ad_answer/AdAnswerFuzz.h"

namespace popsheet::fuzz {
namespace {

std::string base64(const std::uint8_t* data, std::size_t size) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(data[i]) << 16;
    if (i + 1 < size) n |= static_cast<std::uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? alphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

std::string adAnswerBody(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return "";
  const std::uint8_t flags = data[0];
  if (flags & 1) return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t offset = 1;
  std::size_t linkLength = offset < size ? std::min<std::size_t>(data[offset], size - offset - 1) : 0;
  offset += offset < size ? 1 : 0;
  std::string link(reinterpret_cast<const char*>(data) + offset, linkLength);
  offset += linkLength;
  nlohmann::json answer = {{"image", base64(data + offset, size - offset)}};
  if (!(flags & 2)) answer["url"] = link;
  // The link's bytes may not be UTF-8; they go out as they are, as a careless server would send them.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
}

std::string adAnswerViolation(const std::uint8_t* data, std::size_t size) {
  const std::string body = adAnswerBody(data, size);
  auto result = kit::services::ads::HttpAdSource::parseCreative(body);
  const auto* ad = std::get_if<kit::services::ads::Ad>(&result);
  if (!ad) {
    if (std::get<kit::services::ads::Error>(result).localizedDescription.empty()) return "a refusal without a reason";
    return "";
  }
  auto document = nlohmann::json::parse(body, nullptr, false);
  if (!document.is_object()) return "an ad from an answer that is no JSON object";
  if (!ad->image) return "an ad without a picture";
  const int width = ad->image->pixelWidth();
  const int height = ad->image->pixelHeight();
  if (width <= 0 || height <= 0) return "a picture without pixels";
  const double scale = width >= 640 ? 2.0 : 1.0;
  if (ad->image->scale() != scale) return "a picture " + std::to_string(width) + " wide at scale " +
                                          std::to_string(ad->image->scale());
  if (!ad->clickURL.empty()) {
    auto url = kit::net::URL::URLWithString(ad->clickURL);
    if (!url) return "a link that is no URL: " + ad->clickURL;
    if (url->scheme() != "http" && url->scheme() != "https") return "a link to " + url->scheme();
    auto stated = document.find("url");
    if (stated == document.end() || !stated->is_string() || stated->get<std::string>() != ad->clickURL)
      return "a link the answer did not give";
  }
  return "";
}

}  // namespace popsheet::fuzz

// The libFuzzer program has no test main: it installs the picture decoder the game uses.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kit::graphics::Engine::install(&kit::graphics::CairoEngine::shared());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!popsheet::fuzz::adAnswerViolation(data, size).empty()) std::abort();
  return 0;
}
