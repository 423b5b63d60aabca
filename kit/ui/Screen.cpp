/*
 * Holds the screen's height and the status bar's visibility for the whole process. The rectangles
 * are worked out from them at each call, so a change shows in the next answer.
 */
#include "kit/ui/Screen.h"

#include <algorithm>

namespace kit::ui::Screen {
namespace {
double gHeight = kHeight;
bool gStatusBarHidden = false;
}  // namespace

graphics::Rect bounds() { return {0, 0, kWidth, gHeight}; }
graphics::Rect applicationFrame() { return {0, statusBarHeight(), kWidth, gHeight - statusBarHeight()}; }
void setHeight(double height) { gHeight = height; }

bool statusBarHidden() { return gStatusBarHidden; }
void setStatusBarHidden(bool hidden) { gStatusBarHidden = hidden; }
double statusBarHeight() { return gStatusBarHidden ? 0 : kStatusBarHeight; }

double heightForDisplay(graphics::Size size) {
  double shortSide = std::min(size.width, size.height), longSide = std::max(size.width, size.height);
  if (!(shortSide > 0)) return kHeight;
  // Multiplied out instead of divided: 640 x 1136 gives 363520 on both sides and counts as tall.
  return longSide * kWidth >= kTallHeight * shortSide ? kTallHeight : kHeight;
}

}  // namespace kit::ui::Screen
