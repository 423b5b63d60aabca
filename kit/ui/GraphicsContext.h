#pragma once
// The canvas that drawing code draws into: a view's backing store inside its drawRect, or an image
// context that the game opened (the offscreen score picture). A stack: contexts nest.

#include <memory>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Geometry.h"

namespace kit::graphics {
class Image;
}

namespace kit::ui {

// The innermost canvas, or nullptr outside of any drawing.
graphics::Canvas* currentContext();

class GraphicsContextScope {
 public:
  explicit GraphicsContextScope(graphics::Canvas& canvas);
  ~GraphicsContextScope();
  GraphicsContextScope(const GraphicsContextScope&) = delete;
  GraphicsContextScope& operator=(const GraphicsContextScope&) = delete;
};

// An offscreen picture: begin, draw with currentContext(), take the image, end.
void beginImageContext(graphics::Size size, double scale = 1.0);
std::shared_ptr<graphics::Image> getImageFromCurrentImageContext();
void endImageContext();

}  // namespace kit::ui
