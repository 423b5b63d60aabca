#pragma once
// A view that shows an image, scaled to fill its bounds. Image views take no touches by default.

#include <memory>

#include "kit/ui/View.h"

namespace kit::ui {

class ImageView : public View {
 public:
  // initWithImage: — the frame is the image's own size at the origin (zero without an image).
  explicit ImageView(std::shared_ptr<graphics::Image> image);
  ImageView(graphics::Rect frame, std::shared_ptr<graphics::Image> image = nullptr);

  const std::shared_ptr<graphics::Image>& image() const { return _image; }
  void setImage(std::shared_ptr<graphics::Image> image);

  void drawRect(graphics::Rect rect) override;

 private:
  std::shared_ptr<graphics::Image> _image;
};

}  // namespace kit::ui
