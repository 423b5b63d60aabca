/*
 * Decodes PNGs into bitmaps held by the page, makes offscreen canvases and answers questions about
 * fonts. Bytes are unpacked to RGBA in the module and handed over for a handle, which a WebBitmap
 * then owns; a picture file is first asked of the page by its path. Text sizes come from the page
 * too, through measure().
 */
#include "kit/backend/web/WebEngine.h"

#include <algorithm>
#include <climits>
#include <string>

#include "kit/backend/web/WebBitmap.h"
#include "kit/backend/web/WebCanvas.h"
#include "kit/backend/web/WebImports.h"
#include "kit/foundation/Trace.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"

// The module's PNG reader: PNG only, from bytes in memory (no files), and nothing wider or taller
// than the largest picture kit decodes, whatever a header claims.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

// Ties the macro, which must be a plain number for the reader, to kit's own limit: changing one
// alone stops the build.
static_assert(STBI_MAX_DIMENSIONS == kit::graphics::Image::kMaximumPixelSize.width &&
              STBI_MAX_DIMENSIONS == kit::graphics::Image::kMaximumPixelSize.height);

namespace kit::backend::web {
namespace {

graphics::Size measure(const graphics::Font& font, std::string_view text, double width) {
  std::string s(text);
  double out[2] = {0, 0};
  popsheet_font_measure(font.family().c_str(), font.bold() ? 1 : 0, std::max(font.renderedSize(), 0.0), s.c_str(),
                        width, out);
  return {out[0], out[1]};
}

}  // namespace

WebEngine& WebEngine::shared() {
  static WebEngine engine;
  return engine;
}

std::shared_ptr<graphics::Bitmap> WebEngine::decodePNG(const std::vector<std::uint8_t>& png) {
  // The reader takes the length as an int, so a larger size would be cut by the cast below.
  if (png.empty() || png.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  int width = 0, height = 0, channels = 0;
  // Four channels whatever the file holds (grey, palette, 16 bits): straight RGBA, which is what the
  // page's putImageData takes, so edges with alpha keep their colour.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4), stbi_image_free);
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  int handle = popsheet_image_from_pixels(pixels.get(), width, height);
  if (!handle) return nullptr;
  return std::make_shared<WebBitmap>(handle, width, height);
}

std::shared_ptr<graphics::Bitmap> WebEngine::decodePNGFile(const std::filesystem::path& path,
                                                          const std::vector<std::uint8_t>& png) {
  int size[3] = {0, 0, 0};
  // When the page has the picture under this path, the PNG bytes are not looked at; handle 0 falls
  // through to decodePNG(). The third number only decides whether the trace notes a waiting
  // picture.
  if (int handle = popsheet_bundle_picture(path.c_str(), size)) {
    if (size[2]) foundation::trace("picture", "waiting " + path.filename().string());
    return std::make_shared<WebBitmap>(handle, size[0], size[1]);
  }
  return decodePNG(png);
}

std::unique_ptr<graphics::OffscreenCanvas> WebEngine::makeCanvas(int pixelWidth, int pixelHeight, double scale) {
  // Negative sizes become 0 before they reach the page.
  return WebCanvas::offscreen(std::max(pixelWidth, 0), std::max(pixelHeight, 0), scale);
}

bool WebEngine::hasFontFamily(const std::string& family) { return popsheet_font_loaded(family.c_str()) != 0; }

// The height is measured on a fixed sample with a capital and a descender, so it does not depend
// on the text to be drawn.
double WebEngine::lineHeight(const graphics::Font& font) { return measure(font, "Hg", -1).height; }

graphics::Size WebEngine::sizeWithText(std::string_view text, const graphics::Font& font, double width) {
  return measure(font, text, width);
}

}  // namespace kit::backend::web
