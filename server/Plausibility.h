#pragma once
// Whether a record's touches are ones a hand can make, before the round is replayed: no more than a
// few new touches a second, no flood of moves, and no finger beginning two touches at one instant.

#include <string>

#include "verify/RoundRecord.h"

namespace popsheet::server {

inline constexpr int kMaxTouchBeginsPerSecond = 30;
inline constexpr int kMaxTouchEventsPerSecond = 1200;

// An empty string when plausible, otherwise the rejection's reason code.
std::string implausibility(const verify::RoundRecord& record);

}  // namespace popsheet::server
