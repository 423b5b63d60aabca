#pragma once
// Ads from an ad server: one GET of SERVER?unit=UNIT per request. The server answers 200 with a JSON
// object {"image": "<a PNG, base64>", "url": "<where a tap leads>"}; the image is 320 x 50 points
// (a picture 640 pixels wide or more is taken at scale 2, 960 or more at scale 3). A banner never
// needs more than its size at scale 3, so a picture larger than kMaximumPixelSize (960 x 150 pixels)
// is refused from its header, before it is decoded: a small file cannot make the game unpack a huge
// bitmap. Anything else (no answer, another status, a body that is not such an object, an image that
// does not decode or is too large) is a failure. The tap target
// must be an http or https URL: a server can never make a tap open a file or run a program.

#include <memory>
#include <string>

#include "kit/graphics/Image.h"
#include "kit/services/ads/AdSource.h"

namespace kit::foundation {
class Timer;
}
namespace kit::net {
class HttpTransfer;
}

namespace kit::services::ads {

class HttpAdSource final : public AdSource {
 public:
  explicit HttpAdSource(std::string serverURL);
  ~HttpAdSource() override;

  void fetch(const std::string& adUnitID, const Request& request, Completion completion) override;
  void cancel() override;

  static constexpr graphics::Image::PixelSize kMaximumPixelSize = {3 * 320, 3 * 50};

  // The answer's body made into an ad, or why not.
  static std::variant<Ad, Error> parseCreative(const std::string& body);

 private:
  void finish(std::variant<Ad, Error> result);
  void failLater(std::string why);

  std::string _serverURL;
  std::unique_ptr<net::HttpTransfer> _transfer;
  std::string _body;
  Completion _completion;
  std::shared_ptr<foundation::Timer> _pending;
};

}  // namespace kit::services::ads
