#pragma once
// A touch (a finger, or the mouse as one finger) and the set of them that a handler receives.

#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit::ui {

class View;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct Touch {
  int identifier = 0;
  TouchPhase phase = TouchPhase::Began;
  graphics::Point locationInWindow;
  graphics::Point previousLocationInWindow;
  double timestamp = 0;
  View* view = nullptr;  // the view hit when the touch began; valid while the touch lasts

  graphics::Point locationInView(const View* view) const;
};

using TouchSet = std::vector<const Touch*>;
struct Event {
  double timestamp = 0;
};

}  // namespace kit::ui
