#pragma once
// The device's screen in points: 320 x 480 (or 568 tall), with a 20-point status bar on top that the
// kit draws; the application's area is what lies below it. Where the system shows its own status bar
// (a phone's browser) the kit's is hidden and the application has the whole screen.

#include "kit/graphics/Geometry.h"

namespace kit::ui::Screen {

graphics::Rect bounds();            // (0, 0, 320, height)
graphics::Rect applicationFrame();  // (0, 20, 320, height - 20), the whole screen without the bar
void setHeight(double height);      // 480 by default
constexpr double kStatusBarHeight = 20;
constexpr double kWidth = 320;
constexpr double kHeight = 480;
constexpr double kTallHeight = 568;

// Whether the kit draws its status bar (it does by default); its height, 0 while hidden.
bool statusBarHidden();
void setStatusBarHidden(bool hidden);
double statusBarHeight();

// The screen's height for a display of SIZE (any unit, either orientation: the game is held
// upright): the tall layout where the display's long side is at least 568/320 of its short one,
// as a tall phone's, else 480. A display of no area gets 480.
double heightForDisplay(graphics::Size size);

}  // namespace kit::ui::Screen
