/*
 * Draws its image stretched over its bounds, looking the image up again at each drawing for the
 * screen's current scale.
 */
#include "kit/ui/ImageView.h"

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Image.h"
#include "kit/ui/GraphicsContext.h"

namespace kit::ui {

ImageView::ImageView(std::shared_ptr<graphics::Image> image) : _image(std::move(image)) {
  setUserInteractionEnabled(false);
  // A 30 by 20 image gives the frame (0, 0, 30, 20).
  graphics::Size size = _image ? _image->size() : graphics::Size{};
  setFrame(graphics::Rect({0, 0}, size));
}

ImageView::ImageView(graphics::Rect frame, std::shared_ptr<graphics::Image> image)
    : View(frame), _image(std::move(image)) {
  setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<graphics::Image> image) {
  _image = std::move(image);
  // The frame keeps its size, and the new image is scaled to it at the next drawing.
  setNeedsDisplay();
}

void ImageView::drawRect(graphics::Rect) {
  if (!_image) return;
  graphics::Canvas* canvas = currentContext();
  // The file the screen's scale picks now, should the window have changed its scale since.
  auto image = graphics::Image::forScreenScale(_image);
  if (canvas) canvas->drawImageInRect(image.get(), bounds(), graphics::BlendMode::Normal, 1.0);
}

}  // namespace kit::ui
