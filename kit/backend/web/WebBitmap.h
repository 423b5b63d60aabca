#pragma once
// Pixels of the page: a canvas element (a PNG decoded by the module or warmed up by the page, or a
// copy of an offscreen canvas) known by its handle in the page's pictures (js/canvas.js), released when the
// bitmap goes. Main thread only.

#include "kit/graphics/Bitmap.h"

namespace kit::graphics {
class Image;
}

namespace kit::backend::web {

class WebBitmap final : public graphics::Bitmap {
 public:
  WebBitmap(int handle, int width, int height) : _handle(handle), _width(width), _height(height) {}
  ~WebBitmap() override;
  WebBitmap(const WebBitmap&) = delete;
  WebBitmap& operator=(const WebBitmap&) = delete;

  // The page's handle of IMAGE's pixels, 0 when it has none or they are not the page's.
  static int handleOf(const graphics::Image& image);

  int handle() const { return _handle; }
  int pixelWidth() const override { return _width; }
  int pixelHeight() const override { return _height; }
  std::vector<std::uint8_t> pngData() const override;
  bool writePNG(const std::filesystem::path& path, std::string& error) const override;
  graphics::Color pixelAt(int x, int y) const override;

 private:
  int _handle;
  int _width;
  int _height;
};

}  // namespace kit::backend::web
