#include "verify/RoundVerifier.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/foundation/Random.h"
#include "playfield/SheetRules.h"

namespace popsheet::verify {
namespace {

// Rounds lie at least the two flips apart (0.85 s to the board, 1.0 s back), so a bubble that comes
// into a round already re-inflated did so more than a second before it started; a record that says
// otherwise did not come from the game.
constexpr std::int64_t kShortestBreakMicros = rules::kMicrosPerSecond;

struct Bubble {
  std::int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // the frame in hundredths of a point
  bool popped = false;
  std::optional<std::int64_t> inflatedAt;
  std::optional<std::int64_t> inflatesAt;  // the pending re-inflation
};

std::int64_t hundredths(double v) { return static_cast<std::int64_t>(v * 100); }

}  // namespace

VerifyResult verifyRound(const RoundRecord& record) {
  VerifyResult result;
  if (record.rulesVersion != rulesVersion()) {
    result.error = "rules version " + record.rulesVersion + " is not this build's (" + std::string(rulesVersion()) + ")";
    return result;
  }
  auto frames = rules::sheetLayout(record.layout);
  if (record.sheet.size() != frames.size()) {
    result.error = "the sheet has " + std::to_string(record.sheet.size()) + " bubbles; a sheet " +
                   std::to_string(record.layout) + " points high has " + std::to_string(frames.size());
    return result;
  }
  std::vector<Bubble> sheet;
  sheet.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& f = frames[i];
    Bubble b;
    b.minX = hundredths(f.minX());
    b.minY = hundredths(f.minY());
    b.maxX = hundredths(f.maxX());
    b.maxY = hundredths(f.maxY());
    b.inflatedAt = record.sheet[i];
    if (b.inflatedAt && *b.inflatedAt > -kShortestBreakMicros) {
      result.error = "bubble " + std::to_string(i + 1) + " re-inflated too close to the round's start";
      return result;
    }
    sheet.push_back(b);
  }

  kit::RandomGenerator generator(record.seed);
  auto draw = [&generator] { return generator.next(); };
  int score = 0;
  int pops = 0;
  for (const auto& touch : record.touches) {
    // What falls due up to a touch's time comes first, the end of the round included.
    if (touch.micros >= rules::kRoundMicros) break;
    for (auto& b : sheet) {
      if (b.inflatesAt && *b.inflatesAt <= touch.micros) {
        b.inflatedAt = *b.inflatesAt;
        b.inflatesAt.reset();
        b.popped = false;
      }
    }
    if (touch.phase != TouchPhase::Begin) continue;
    // Only the beginning of a touch counts, on the topmost bubble under it: the one made last.
    Bubble* hit = nullptr;
    for (auto it = sheet.rbegin(); it != sheet.rend(); ++it) {
      if (touch.x100 >= it->minX && touch.x100 < it->maxX && touch.y100 >= it->minY && touch.y100 < it->maxY) {
        hit = &*it;
        break;
      }
    }
    if (!hit || hit->popped) continue;
    std::optional<std::int64_t> since;
    if (hit->inflatedAt) since = touch.micros - *hit->inflatedAt;
    rules::Pop pop = rules::decidePop(since, draw);
    score += pop.points;
    ++pops;
    result.popsInOrder.push_back(pop);
    hit->popped = true;
    hit->inflatesAt = touch.micros + pop.inflateAfterMicros();
  }

  result.replayed = true;
  result.score = score;
  result.pops = pops;
  if (score != record.score || pops != record.pops) {
    result.error = "the record claims score " + std::to_string(record.score) + " and " + std::to_string(record.pops) +
                   " pops; its replay gives score " + std::to_string(score) + " and " + std::to_string(pops) + " pops";
    return result;
  }
  result.ok = true;
  return result;
}

VerifyResult verifyRoundRecord(std::string_view bytes) {
  auto parsed = parseRoundRecord(bytes);
  if (!parsed.ok()) {
    VerifyResult result;
    result.error = parsed.error;
    return result;
  }
  return verifyRound(*parsed.record);
}

}  // namespace popsheet::verify
