#include "server/Plausibility.h"

#include <deque>
#include <map>

namespace popsheet::server {

std::string implausibility(const verify::RoundRecord& record) {
  std::deque<std::int64_t> begins, events;
  // A finger may end a touch at the instant it began (a quick click on a millisecond clock, a key
  // that presses the bubble under the focus ring), but it cannot begin two touches at one instant.
  std::map<int, std::int64_t> lastBeginOfFinger;
  for (const auto& touch : record.touches) {
    if (touch.phase == verify::TouchPhase::Begin) {
      auto [it, fresh] = lastBeginOfFinger.try_emplace(touch.finger, touch.micros);
      if (!fresh) {
        if (it->second == touch.micros) return "finger_twice_at_one_instant";
        it->second = touch.micros;
      }
    }
    // Sliding one-second windows over the events, and over the new touches alone.
    events.push_back(touch.micros);
    while (events.front() <= touch.micros - 1000000) events.pop_front();
    if (events.size() > static_cast<std::size_t>(kMaxTouchEventsPerSecond)) return "too_many_touch_events";
    if (touch.phase == verify::TouchPhase::Begin) {
      begins.push_back(touch.micros);
      while (begins.front() <= touch.micros - 1000000) begins.pop_front();
      if (begins.size() > static_cast<std::size_t>(kMaxTouchBeginsPerSecond)) return "too_many_touches_per_second";
    }
  }
  return {};
}

}  // namespace popsheet::server
