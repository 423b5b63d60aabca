/*
 * Works out one axis at a time: source lengths come from the cap, target lengths from the space to
 * fill.
 */
#include "kit/graphics/NineSlice.h"

#include <algorithm>

namespace kit::graphics::NineSlice {

Bands along(double length, int cap, double target) {
  Bands out;
  if (cap <= 0) {
    out.band[0] = {0, length, 0, target};
    out.count = 1;
    return out;
  }
  const double first = std::min<double>(cap, length);
  // Length 20 with cap 9 gives 9, 1 and 10; cap 20 gives 20, 0 and 0.
  const double last = std::max(0.0, length - first - 1);
  const double middle = length - first - last;
  double f = first, l = last;
  if (target < first + last) {  // too small for both caps: shrink them alike, no middle
    // Caps of 9 and 10 in a target of 9.5 halve to 4.5 and 5.
    const double k = first + last > 0 ? std::max(target, 0.0) / (first + last) : 0;
    f *= k;
    l *= k;
  }
  out.band[0] = {0, first, 0, f};
  out.band[1] = {first, middle, f, std::max(target - f - l, 0.0)};
  out.band[2] = {first + middle, last, std::max(target - l, f), l};
  out.count = 3;
  return out;
}

}  // namespace kit::graphics::NineSlice
