#pragma once
// The browser's graphics engine: PNGs decoded by the page (the bundle's before the game starts),
// offscreen canvases of the page drawn with WebCanvas, and texts measured by the page's 2D context in
// the web fonts loaded from the desktop's own font files. Installed by the web program at launch.
//
// Bytes that arrive later (an ad server's picture) cannot be decoded synchronously in a page: they
// give nullptr, as undecodable bytes do, and the ad slot shows what it shows without a picture.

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
