#pragma once
// A piece of a parent view's drawing that changes on its own (a count, a score), as a view of its
// own over the parent: a change redraws the piece's pixels, not the parent's backdrop and all it
// draws. FRAME is in the parent's points; DRAW draws in the parent's coordinates, as the parent's own
// drawRect would, cut at the frame. A text's frame should reach kTextInk points past its line box
// (glyphs reach past it) and on to where the parent would have cut it (a long number runs on to the
// parent's edge). Touches on it are the parent's.

#include <functional>

#include "kit/graphics/Canvas.h"
#include "kit/ui/View.h"

namespace kit::ui {

class PartView final : public View {
 public:
  static constexpr double kTextInk = 4;

  PartView(graphics::Rect frame, std::function<void(graphics::Canvas&)> draw);

  void drawRect(graphics::Rect rect) override;

 private:
  std::function<void(graphics::Canvas&)> _draw;
};

}  // namespace kit::ui
