#pragma once
// The browser's graphics engine: PNGs decoded in the module (stb_image) into canvases of the page,
// offscreen canvases of the page drawn with WebCanvas, and texts measured by the page's 2D context in
// the web fonts loaded from the desktop's own font files. Installed by the web program at launch.
//
// Decoding is synchronous, as on the desktop: a bundle picture decodes when the game first asks for
// it (Image caches it by name), and bytes that arrive later (an ad server's picture) decode the same.
// After the first frame the page warms up the bundle's other pictures in its idle time, decoded by
// the browser off the main thread; decodePNGFile takes a warm one in place of decoding it again.

#include "kit/graphics/Engine.h"

namespace kit::backend::web {

class WebEngine final : public graphics::Engine {
 public:
  static WebEngine& shared();

  std::shared_ptr<graphics::Bitmap> decodePNG(const std::vector<std::uint8_t>& png) override;
  std::shared_ptr<graphics::Bitmap> decodePNGFile(const std::filesystem::path& path,
                                                  const std::vector<std::uint8_t>& png) override;
  std::unique_ptr<graphics::OffscreenCanvas> makeCanvas(int pixelWidth, int pixelHeight, double scale) override;
  bool hasFontFamily(const std::string& family) override;
  double lineHeight(const graphics::Font& font) override;
  graphics::Size sizeWithText(std::string_view text, const graphics::Font& font, double width) override;

 private:
  WebEngine() = default;
};

}  // namespace kit::backend::web
