#include "playfield/SheetRules.h"

namespace popsheet::rules {
namespace {

// The honeycomb: columns 51 points apart, alternately starting at y = 44 and y = 73, bubbles 59 apart.
constexpr int kBubbleSize = 58;
constexpr int kFirstColumnX = 3;
constexpr int kColumnStep = 51;
constexpr int kOddColumnTop = 44;
constexpr int kEvenColumnTop = 73;
constexpr int kRowStep = 59;
constexpr int kSheetWidth = 320;  // the board's own width is not consulted

constexpr long k5XOdds = 37;              // one pop in 37 is worth 5, at any time
constexpr long kFresh2XOdds = 25;         // the 2X odds of a bubble that has never re-inflated
constexpr std::int64_t k2XTicksPerSecond = 16;  // later, 1 in (16 x the seconds since its re-inflation)
constexpr long kPlainPopSounds = 3;
constexpr long kDelaySpread = 10;         // re-inflation after 2 to 11 whole seconds
constexpr long kShortestDelay = 2;

}  // namespace

std::vector<kit::graphics::Rect> sheetLayout(double boardHeight) {
  std::vector<kit::graphics::Rect> frames;
  for (int x = kFirstColumnX, column = 1;; x += kColumnStep, ++column) {
    bool odd = column % 2 == 1;
    for (int y = odd ? kOddColumnTop : kEvenColumnTop; static_cast<double>(y + kBubbleSize) < boardHeight;
         y += kRowStep) {
      frames.emplace_back(x, y, kBubbleSize, kBubbleSize);
    }
    if (!(x + kColumnStep + kBubbleSize < kSheetWidth)) break;
  }
  return frames;
}

Pop decidePop(std::optional<std::int64_t> sinceInflated, const std::function<long()>& draw) {
  long a = draw();
  long b = draw();
  // The elapsed seconds times 16, truncated toward zero.
  long n = sinceInflated ? static_cast<long>(*sinceInflated * k2XTicksPerSecond / kMicrosPerSecond) : kFresh2XOdds;
  // A bubble popped within 1/16 s of re-inflating (n = 0) is worth 2. The draw is still made, so the
  // order a, b, c, delay never changes, but c is taken as 0 without dividing.
  long c = draw();
  c = n > 0 ? c % n : 0;

  Pop pop;
  if (b % k5XOdds == 0) {
    pop.points = 5;
  } else if (c == 0) {
    pop.points = 2;
  } else {
    pop.points = 1;
    pop.plainSound = static_cast<int>(a % kPlainPopSounds + 1);
  }
  pop.inflateAfterSeconds = static_cast<int>(draw() % kDelaySpread + kShortestDelay);
  return pop;
}

}  // namespace popsheet::rules
