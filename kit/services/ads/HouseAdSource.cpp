#include "kit/services/ads/HouseAdSource.h"

#include <iterator>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"

namespace kit::services::ads {

HouseAdSource::~HouseAdSource() { cancel(); }

void HouseAdSource::fetch(const std::string&, const Request&, Completion completion) {
  cancel();
  _completion = std::move(completion);
  _pending = foundation::RunLoop::main().performSelector([this] { deliver(); }, kDelay);
}

void HouseAdSource::cancel() {
  if (_pending) _pending->invalidate();
  _pending = nullptr;
  _completion = nullptr;
}

void HouseAdSource::deliver() {
  _pending = nullptr;
  // Taken out first: the completion may fetch again, or destroy the banner and with it this source.
  Completion completion = std::move(_completion);
  _completion = nullptr;
  constexpr std::size_t count = std::size(kImageNames);
  for (std::size_t tried = 0; tried < count; ++tried) {
    // The picture in the player's language: the tables name it ("HouseAd1-de"), else the English one.
    const std::string name = foundation::Bundle::mainBundle().localizedStringForKey(kImageNames[_next]);
    _next = (_next + 1) % count;
    if (auto image = graphics::Image::imageNamed(name)) {
      if (completion) completion(Ad{std::move(image), ""});
      return;
    }
  }
  if (completion) completion(Error{"No house ad in the bundle"});
}

}  // namespace kit::services::ads
