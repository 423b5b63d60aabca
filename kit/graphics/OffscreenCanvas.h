#pragma once
// A canvas that draws into a transparent bitmap of its own, made by the installed graphics Engine.
// ImageContext wraps one; a view's backing store is one. Main thread only.

#include <cstdint>
#include <memory>

#include "kit/graphics/Canvas.h"

namespace kit::graphics {

class Image;

class OffscreenCanvas : public Canvas {
 public:
  // Makes every pixel transparent; the drawing state is left as it is.
  virtual void clear() = 0;
  // A copy of the pixels as an Image at this canvas's scale.
  virtual std::shared_ptr<Image> makeImage() const = 0;
  // An Image over this canvas's own pixels, no copy: it shows whatever the canvas holds when it is
  // drawn, so it must not be kept as a picture of a moment. It keeps the pixels alive on its own.
  virtual std::shared_ptr<Image> liveImage() const = 0;
  // Goes up with every call that may change pixels (snapshots use it to know they are current).
  virtual std::uint64_t changeCount() const = 0;
};

}  // namespace kit::graphics
