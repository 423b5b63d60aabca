#include "kit/backend/web/WebEngine.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "kit/backend/web/WebBitmap.h"
#include "kit/backend/web/WebCanvas.h"
#include "kit/graphics/Font.h"

namespace kit::backend::web {
namespace {

EM_JS(int, popsheet_image_decoded, (const char* path, int* size), {
  var image = Module.popsheet.decodedImage(UTF8ToString(path));
  if (!image) return 0;
  HEAP32[size >> 2] = image.width;
  HEAP32[(size >> 2) + 1] = image.height;
  return Module.popsheet.addImage(image);
});
EM_JS(int, popsheet_font_loaded, (const char* family), {
  return Module.popsheet.fontLoaded(UTF8ToString(family)) ? 1 : 0;
});
// Writes width and height to OUT; WIDTH below 0 means one line without limit.
EM_JS(void, popsheet_font_measure,
      (const char* family, int bold, double size, const char* text, double width, double* out), {
        var s = Module.popsheet.measureText(UTF8ToString(family), !!bold, size, UTF8ToString(text), width);
        HEAPF64[out >> 3] = s[0];
        HEAPF64[(out >> 3) + 1] = s[1];
      });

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

std::shared_ptr<graphics::Bitmap> WebEngine::decodePNG(const std::vector<std::uint8_t>&) { return nullptr; }

std::shared_ptr<graphics::Bitmap> WebEngine::decodePNGFile(const std::filesystem::path& path,
                                                          const std::vector<std::uint8_t>&) {
  int size[2] = {0, 0};
  int handle = popsheet_image_decoded(path.c_str(), size);
  if (!handle) return nullptr;
  return std::make_shared<WebBitmap>(handle, size[0], size[1]);
}

std::unique_ptr<graphics::OffscreenCanvas> WebEngine::makeCanvas(int pixelWidth, int pixelHeight, double scale) {
  return WebCanvas::offscreen(std::max(pixelWidth, 0), std::max(pixelHeight, 0), scale);
}

bool WebEngine::hasFontFamily(const std::string& family) { return popsheet_font_loaded(family.c_str()) != 0; }

double WebEngine::lineHeight(const graphics::Font& font) { return measure(font, "Hg", -1).height; }

graphics::Size WebEngine::sizeWithText(std::string_view text, const graphics::Font& font, double width) {
  return measure(font, text, width);
}

}  // namespace kit::backend::web
