#pragma once
// A record as the game makes one, without the game: TAPS taps a tenth of a second apart on bubbles
// across a 460-point sheet (fingers 0 and 1 in turn), its claim the verifier's own replay. For the
// tests, the benchmarks and `popsheet-server sample-record`, which checks a deployment end to end.

#include <cstdint>

#include "verify/RoundRecord.h"

namespace popsheet::server {

verify::RoundRecord sampleRecord(std::uint64_t seed, int taps = 120);

}  // namespace popsheet::server
