#pragma once
// Where the slices of a stretchable image (Image::stretchableImage) go, along one axis: the cap
// keeps its size, the last cap is what remains after a one-point middle, and the middle stretches
// to fill. A target narrower than both caps shrinks them alike and has no middle, so the image never
// draws past its rectangle. A cap of 0 or less: the image stretches whole. Plain arithmetic, the
// same for every canvas.

#include <array>

namespace kit::graphics::NineSlice {

struct Band {
  double sourceStart, sourceLength;  // in the image, points
  double targetStart, targetLength;  // in the rectangle, points, from its edge
};

struct Bands {
  std::array<Band, 3> band{};
  int count = 0;  // 1 (stretched whole) or 3
};

// The bands of an image LENGTH points long with a cap of CAP points, drawn TARGET points long.
Bands along(double length, int cap, double target);

}  // namespace kit::graphics::NineSlice
