/*
 * Runs a supplied drawing function in the parent's coordinates: with a frame at (100, 50) the
 * canvas moves by (-100, -50) before the call.
 */
#include "kit/ui/PartView.h"

#include "kit/ui/GraphicsContext.h"

namespace kit::ui {

PartView::PartView(graphics::Rect frame, std::function<void(graphics::Canvas&)> draw)
    : View(frame), _draw(std::move(draw)) {
  setUserInteractionEnabled(false);
}

void PartView::drawRect(graphics::Rect) {
  auto* canvas = currentContext();
  if (!canvas || !_draw) return;
  canvas->save();
  canvas->translate(-frame().minX(), -frame().minY());
  _draw(*canvas);
  canvas->restore();
}

}  // namespace kit::ui
