#pragma once
// Where a banner's advertisements come from. The banner asks its source for one creative per request
// and shows what comes back; the house-ad source (HouseAdSource.h) is the default, and a source that
// asks an ad server over HTTP can stand in its place without a change to the banner.
//
// Contract: fetch() answers exactly once, through COMPLETION, on the main run loop and never from
// inside fetch() itself, unless cancel() comes first (then never). A new fetch() cancels the one under
// way. Destroying a source cancels what it has under way. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace kit::graphics {
class Image;
}

namespace kit::services::ads {

// A plain ad request: no test devices, keywords, location or other targeting.
struct Request {
  static Request request() { return {}; }
};

// Why no ad came. The game does not look inside.
struct Error {
  std::string localizedDescription;
};

// One creative: a picture for the banner's whole area and where a tap on it leads (an empty link
// means the banner's house-ad link, BannerView::houseAdURL).
struct Ad {
  std::shared_ptr<graphics::Image> image;
  std::string clickURL;
};

class AdSource {
 public:
  using Completion = std::function<void(std::variant<Ad, Error> result)>;

  virtual ~AdSource();
  virtual void fetch(const std::string& adUnitID, const Request& request, Completion completion) = 0;
  virtual void cancel() = 0;
};

}  // namespace kit::services::ads
