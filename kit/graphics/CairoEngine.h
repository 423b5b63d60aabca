#pragma once
// The Cairo/Pango graphics engine: PNG decoding and encoding with Cairo, offscreen CairoCanvas
// surfaces, and text measured with Pango at 72 dpi with unhinted metrics (the same layout as
// CairoCanvas draws). The program and the tests install it with Engine::install(&CairoEngine::shared()).

#include "kit/graphics/Engine.h"

namespace kit::graphics {

class CairoEngine final : public Engine {
 public:
  // The one instance; it lives as long as the process.
  static CairoEngine& shared();

  std::shared_ptr<Bitmap> decodePNG(const std::vector<std::uint8_t>& png) override;
  std::shared_ptr<Bitmap> decodePNGFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& png) override;
  std::unique_ptr<OffscreenCanvas> makeCanvas(int pixelWidth, int pixelHeight, double scale) override;
  bool hasFontFamily(const std::string& family) override;
  double lineHeight(const Font& font) override;
  Size sizeWithText(std::string_view text, const Font& font, double width) override;

 private:
  CairoEngine() = default;
};

}  // namespace kit::graphics
