/*
 * Builds a synthetic round whose claimed score agrees with the verifier. The touches are laid down
 * first, and the finished record is then replayed to fill in the score and pops, so any change to
 * the record must come before that replay.
 */
#include "server/SampleRecord.h"

#include <algorithm>

#include "playfield/SheetRules.h"
#include "verify/RoundVerifier.h"

namespace popsheet::server {

verify::RoundRecord sampleRecord(std::uint64_t seed, int taps) {
  verify::RoundRecord r;
  r.rulesVersion = std::string(verify::rulesVersion());
  r.edition = "headless";
  r.build = "popsheet-server sample";
  r.layout = 460;
  r.seed = seed;
  auto frames = rules::sheetLayout(r.layout);
  r.sheet.assign(frames.size(), std::nullopt);
  for (int i = 0; i < taps; ++i) {
    const auto& f = frames[(static_cast<std::size_t>(i) * 7) % frames.size()];
    // Half the sum times 100 is the centre in hundredths: edges 10 and 30 give 2000, or 20.00.
    std::int64_t x = static_cast<std::int64_t>((f.minX() + f.maxX()) * 50);
    std::int64_t y = static_cast<std::int64_t>((f.minY() + f.maxY()) * 50);
    std::int64_t at = 200000 + static_cast<std::int64_t>(i) * 100000;
    int finger = i % 2;
    r.touches.push_back({at, verify::TouchPhase::Begin, finger, x, y});
    r.touches.push_back({at + 60000, verify::TouchPhase::End, finger, x, y});
  }
  // Each tap lasts 60 ms and the next starts after 100 ms, so the order already holds; the sort
  // matters once taps overlap.
  std::stable_sort(r.touches.begin(), r.touches.end(),
                   [](const verify::RecordedTouch& a, const verify::RecordedTouch& b) { return a.micros < b.micros; });
  verify::VerifyResult replay = verify::verifyRound(r);
  r.score = replay.score;
  r.pops = replay.pops;
  return r;
}

}  // namespace popsheet::server
