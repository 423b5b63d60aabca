/*
 * Gives the drawing code access to pixels that the page holds, reached by an integer handle that
 * the bitmap releases in its destructor. Drawing finds the handle through handleOf(), while
 * encoding and reading one pixel ask the page with it. writePNG() builds on pngData(), whose empty
 * vector means failure.
 */
#include "kit/backend/web/WebBitmap.h"

#include <cstdlib>
#include <fstream>

#include "kit/backend/web/WebImports.h"
#include "kit/graphics/Image.h"

namespace kit::graphics {

// The web build's door to an image's pixels (the desktop's is in CairoSupport.h, not built here).
struct ImageAccess {
  static const Bitmap* bitmap(const Image& image) { return image._pixels.get(); }
};

}  // namespace kit::graphics

namespace kit::backend::web {
WebBitmap::~WebBitmap() {
  if (_handle) popsheet_image_release(_handle);
}

int WebBitmap::handleOf(const graphics::Image& image) {
  auto* bitmap = dynamic_cast<const WebBitmap*>(graphics::ImageAccess::bitmap(image));
  return bitmap ? bitmap->_handle : 0;
}

std::vector<std::uint8_t> WebBitmap::pngData() const {
  int size = 0;
  unsigned char* bytes = popsheet_image_png(_handle, &size);
  if (!bytes) return {};
  std::vector<std::uint8_t> png(bytes, bytes + size);
  std::free(bytes);
  return png;
}

bool WebBitmap::writePNG(const std::filesystem::path& path, std::string& error) const {
  auto png = pngData();
  if (png.empty()) {
    error = "the picture cannot be encoded";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // This one test covers opening, writing and flushing, since a stream that failed earlier stays
  // failed.
  if (!out.flush()) {
    error = "the file cannot be written";
    return false;
  }
  return true;
}

graphics::Color WebBitmap::pixelAt(int x, int y) const {
  // The top byte is alpha, then red, green and blue: 0x80FF0000 gives red 1.0 and alpha 128/255,
  // about 0.5.
  auto argb = static_cast<std::uint32_t>(popsheet_image_pixel(_handle, x, y));
  return graphics::Color::colorWithRed(((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
                                       (argb & 0xff) / 255.0, ((argb >> 24) & 0xff) / 255.0);
}

}  // namespace kit::backend::web
