/*
 * Sizes an engine-made canvas in whole pixels and lends it out for drawing, then hands back its
 * contents either as a cached copy or as one lasting live image.
 */
#include "kit/graphics/ImageContext.h"

#include <cmath>

#include "kit/graphics/Engine.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/OffscreenCanvas.h"

namespace kit::graphics {
namespace {

int pixels(double points, double scale) {
  double px = points * scale;
  if (!std::isfinite(px) || px <= 0) return 0;
  // The allowance stops rounding noise from adding a pixel: 20.0000000001 gives 20, while 20.2
  // gives 21.
  return static_cast<int>(std::ceil(px - 1e-9));
}

}  // namespace

ImageContext::ImageContext(Size size, double scale)
    : _size(size), _scale(scale > 0 && std::isfinite(scale) ? scale : 1.0) {
  _canvas = Engine::current().makeCanvas(pixels(size.width, _scale), pixels(size.height, _scale), _scale);
}

ImageContext::~ImageContext() = default;

Canvas& ImageContext::canvas() { return *_canvas; }

std::shared_ptr<Image> ImageContext::image() const {
  // A changed count means the kept copy is out of date.
  if (!_snapshot || _snapshotChange != _canvas->changeCount()) {
    _snapshot = _canvas->makeImage();
    _snapshotChange = _canvas->changeCount();
  }
  return _snapshot;
}

std::shared_ptr<Image> ImageContext::liveImage() const {
  if (!_live) _live = _canvas->liveImage();
  return _live;
}

void ImageContext::clear() { _canvas->clear(); }

}  // namespace kit::graphics
