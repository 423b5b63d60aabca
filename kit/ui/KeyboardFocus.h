#pragma once
// Play without a pointer: a focus ring that the keys move over what can be pressed in the key
// window, and a press of the focused view that is a touch on its centre, exactly as a finger would
// make it (touch blocking, hit testing and the view's own handling all apply).
//
// What can take focus: every view that says so (View::canBecomeFocused: enabled buttons, and what
// the game marks), that is shown, takes touches and is not covered where its centre is. Tab and
// Shift+Tab go through them in reading order (top to bottom, then left to right), round and round;
// the arrow keys go to the nearest one in their direction (within 45 degrees of it). The first arrow
// or Tab shows the ring on the first in reading order (the one last focused, if it can still take
// focus), without moving it; Space and Return press the focused view while the ring shows. A touch or
// a click hides the ring.
//
// The ring is a kit view laid over the focused view, inside its bounds, so it moves, fades and flips
// with it and goes with it when it leaves the window. Trace ("focus"): "focus CLASS X Y W H" when the
// ring comes to a view (its rectangle in window points), "focus hidden" when a touch hides it.
// Main thread only.

#include "kit/ui/Key.h"

namespace kit::ui {

class View;

class KeyboardFocus {
 public:
  // The touch that a press makes (the mouse is 0, fingers count up from 1).
  static constexpr int kTouchIdentifier = -1;

  // Arrows, Tab, Space and Return; returns whether the key did anything.
  static bool keyDown(KeyPress press);
  // A touch or a click arrived: the ring goes.
  static void touchArrived();
  // The view under the ring while it shows, or nullptr.
  static View* focusedView();
  static void reset();
};

}  // namespace kit::ui
