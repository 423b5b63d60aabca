#pragma once
// The advertisements that ship with the game: promotions of the paid edition, drawn by the resource
// generator as HouseAd1.png ... HouseAd3.png (320 x 50, with @2x), each in every language the game
// speaks (HouseAd1-de.png: the localization table maps "HouseAd1" to it). Each fetch hands out the next one
// in rotation, kDelay seconds later on the main run loop, as an ad server's answer would come; the
// ad unit does not matter. A picture missing from the bundle is skipped; with none at all the fetch
// fails.

#include <memory>
#include <string>
#include <vector>

#include "kit/services/ads/AdSource.h"

namespace kit::foundation {
class Timer;
}

namespace kit::services::ads {

class HouseAdSource final : public AdSource {
 public:
  static constexpr double kDelay = 0.3;
  static constexpr const char* kImageNames[] = {"HouseAd1", "HouseAd2", "HouseAd3"};

  HouseAdSource() = default;
  ~HouseAdSource() override;

  void fetch(const std::string& adUnitID, const Request& request, Completion completion) override;
  void cancel() override;

 private:
  void deliver();

  std::size_t _next = 0;  // index into kImageNames of the next creative
  std::shared_ptr<foundation::Timer> _pending;
  Completion _completion;
};

}  // namespace kit::services::ads
