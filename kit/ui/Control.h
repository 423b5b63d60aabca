#pragma once
// Control states and events, as the phone toolkit numbers them.

namespace kit::ui {

enum ControlState : unsigned {
  ControlStateNormal = 0,
  ControlStateHighlighted = 1,
  ControlStateDisabled = 2,
  ControlStateSelected = 4,
};

enum class ControlEvent { TouchDown, TouchUpInside, TouchUpOutside, TouchCancel };

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
};

}  // namespace kit::ui
