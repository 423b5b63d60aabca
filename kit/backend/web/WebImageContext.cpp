// kit::graphics::ImageContext for the browser: an offscreen canvas of the page, drawn with a
// WebCanvas. A picture of it is a copy of that canvas, made again only after more was drawn.

#include "kit/graphics/ImageContext.h"

#include <emscripten/emscripten.h>

#include <cmath>

#include "kit/backend/web/WebCanvas.h"
#include "kit/backend/web/WebImage.h"
#include "kit/graphics/Image.h"

namespace kit::graphics {
namespace {

// Creates a page canvas for an ImageContext, which draws on it through a WebCanvas and hands out
// copies as Images. The context handle belongs to the ImageContext from constructor to destructor.
EM_JS(int, popsheet_offscreen_context, (int width, int height), {
  return Module.popsheet.offscreenContext(width, height);
});
EM_JS(int, popsheet_offscreen_copy, (int ctx), { return Module.popsheet.copyCanvas(ctx); });
EM_JS(void, popsheet_context_release, (int ctx), { Module.popsheet.releaseContext(ctx); });

// Rounds up so that part of a pixel still gets room: 20.4 gives 21. The small subtraction keeps a
// product like 64.0000000001 at 64. Zero, negative and non-finite sizes give 0.
int pixels(double points, double scale) {
  double px = points * scale;
  if (!std::isfinite(px) || px <= 0) return 0;
  return static_cast<int>(std::ceil(px - 1e-9));
}

// The unchecked cast holds because the constructor puts nothing but a WebCanvas in _canvas.
backend::web::WebCanvas& web(const std::unique_ptr<Canvas>& canvas) {
  return static_cast<backend::web::WebCanvas&>(*canvas);
}

}  // namespace

ImageContext::ImageContext(Size size, double scale)
    : _size(size), _scale(scale > 0 && std::isfinite(scale) ? scale : 1.0) {
  int context = popsheet_offscreen_context(pixels(size.width, _scale), pixels(size.height, _scale));
  _canvas = std::make_unique<backend::web::WebCanvas>(context, _scale);
}

ImageContext::~ImageContext() {
  // Read before the canvas is destroyed; the page's context goes last, after its user.
  int context = web(_canvas).context();
  _canvas.reset();
  popsheet_context_release(context);
}

Canvas& ImageContext::canvas() { return *_canvas; }

std::shared_ptr<Image> ImageContext::image() const {
  auto& canvas = web(_canvas);
  // A failed copy leaves _snapshot null, so the next call tries again.
  if (!_snapshot || _snapshotChange != canvas.changeCount()) {
    _snapshot = backend::web::makeWebImage(popsheet_offscreen_copy(canvas.context()), pixels(_size.width, _scale),
                                           pixels(_size.height, _scale), _scale);
    _snapshotChange = canvas.changeCount();
  }
  return _snapshot;
}

void ImageContext::clear() { web(_canvas).clear(); }

}  // namespace kit::graphics
