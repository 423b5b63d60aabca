#pragma once
// The rules of the sheet that decide a round's outcome, apart from any picture or sound: where the
// bubbles are, what a pop is worth and when its bubble inflates again, and how long a round lasts.
// The live game (BubbleView, GameView, ScoreView) and the verifier of round records
// (verify/RoundVerifier) both reckon with these, so a round has one truth.
//
// Time here is whole microseconds since the round's start (kit::foundation::roundMicros), the unit
// of the round record: a live round and its replay count alike to the last digit.
//
// Editing this file, SheetRules.cpp, the generator (kit/foundation/Random.*) or the verifier's
// replay (verify/RoundVerifier.cpp) changes the rules version (docs/ROUND_RECORD.md). Reentrant.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace popsheet::rules {

inline constexpr std::int64_t kMicrosPerSecond = 1000000;
// The countdown: one tick a second from the round's start; the round ends at the 45th.
inline constexpr int kRoundSeconds = 45;
inline constexpr double kTickInterval = 1.0;
inline constexpr std::int64_t kRoundMicros = kRoundSeconds * kMicrosPerSecond;

// The frames of the bubbles in a board of BOARDHEIGHT points, in the order they are made (a later
// bubble lies above an earlier one where they overlap).
std::vector<kit::graphics::Rect> sheetLayout(double boardHeight);

struct Pop {
  int points = 1;            // 1, 2 or 5
  int plainSound = 1;        // for 1 point: which of pop1 to pop3
  int inflateAfterSeconds = 2;  // 2 to 11
  std::int64_t inflateAfterMicros() const { return inflateAfterSeconds * kMicrosPerSecond; }
};

// The pop of a whole bubble. SINCEINFLATED: microseconds since the bubble last inflated again by its
// own timer, or none when it never has. Draws from DRAW (the round's outcome stream) in the fixed
// order a (plain sound), b (5X), c (2X), delay: four draws for every pop.
Pop decidePop(std::optional<std::int64_t> sinceInflated, const std::function<long()>& draw);

}  // namespace popsheet::rules
