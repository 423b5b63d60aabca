#pragma once
// The browser's graphics engine: PNGs decoded in the module (stb_image) into canvases of the page,
// offscreen canvases of the page drawn with WebCanvas, and texts measured by the page's 2D context in
// the web fonts loaded from the desktop's own font files. Installed by the web program at launch.
//
// The bundle's pictures come with the page, as WebP, fetched and decoded by the browser off the main
// thread (js/loader.js); the module's files hold only their PNG headers, and decodePNGFile takes the
// page's canvas of that name: one still on its way is blank until it comes, when the game draws again
// (WebBackend). Other PNG bytes (an ad server's picture, a bundle file the page does not know) decode
// synchronously in the module, as on the desktop.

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
