#pragma once
// An offscreen canvas of a size in points at a scale, starting transparent; image() takes a picture
// of it. The installed graphics Engine makes the canvas. Views use one as their backing store. Main thread only.

#include <cstdint>
#include <memory>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Geometry.h"

namespace kit::graphics {

class Image;
class OffscreenCanvas;

class ImageContext {
 public:
  // SIZE in points (rounded up to whole pixels at SCALE); a scale that is not positive is taken as 1.
  ImageContext(Size size, double scale);
  ~ImageContext();
  ImageContext(const ImageContext&) = delete;
  ImageContext& operator=(const ImageContext&) = delete;

  Canvas& canvas();
  // The pixels drawn so far, as an Image at this context's scale. The same Image is handed out again
  // until something more is drawn, so taking one every frame costs nothing while nothing changes.
  std::shared_ptr<Image> image() const;
  // The context's pixels as an Image that follows later drawing (no copy; the same Image every
  // time). For a backing store that is drawn in place and blended from; take image() for a picture
  // that must stay as it is.
  std::shared_ptr<Image> liveImage() const;
  // Makes everything transparent again; the canvas's drawing state is left as it is.
  void clear();

  Size size() const { return _size; }
  double scale() const { return _scale; }

 private:
  Size _size;
  double _scale;
  std::unique_ptr<OffscreenCanvas> _canvas;
  mutable std::shared_ptr<Image> _snapshot;
  mutable std::uint64_t _snapshotChange = 0;
  mutable std::shared_ptr<Image> _live;
};

}  // namespace kit::graphics
