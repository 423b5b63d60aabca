#include "kit/ui/Screen.h"

namespace kit::ui::Screen {
namespace {
double gHeight = 480;
}

graphics::Rect bounds() { return {0, 0, kWidth, gHeight}; }
graphics::Rect applicationFrame() { return {0, kStatusBarHeight, kWidth, gHeight - kStatusBarHeight}; }
void setHeight(double height) { gHeight = height; }

}  // namespace kit::ui::Screen
