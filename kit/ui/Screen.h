#pragma once
// The device's screen in points: 320 x 480 (or 568 tall), with a 20-point status bar on top that the
// kit draws; the application's area is what lies below it.

#include "kit/graphics/Geometry.h"

namespace kit::ui::Screen {

graphics::Rect bounds();            // (0, 0, 320, height)
graphics::Rect applicationFrame();  // (0, 20, 320, height - 20)
void setHeight(double height);      // 480 by default
constexpr double kStatusBarHeight = 20;
constexpr double kWidth = 320;

}  // namespace kit::ui::Screen
