#pragma once
// The Cairo/Pango canvas: draws into its own transparent bitmap of a given pixel size, at SCALE pixels
// per point (so user space starts in points). ImageContext wraps one for offscreen drawing; a
// compositor can draw a whole window into one and hand pixelData() to the screen.

#include <cstdint>
#include <memory>

#include "kit/graphics/OffscreenCanvas.h"

namespace kit::graphics {

class Image;

class CairoCanvas final : public OffscreenCanvas {
 public:
  // Sizes below 0 are taken as 0; a scale that is not positive as 1.
  CairoCanvas(int pixelWidth, int pixelHeight, double scale);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  int pixelWidth() const;
  int pixelHeight() const;
  double pixelScale() const;
  // In points.
  Size size() const;

  // Makes every pixel transparent; the drawing state is left as it is.
  void clear() override;
  // A copy of the pixels as an Image at this canvas's scale.
  std::shared_ptr<Image> makeImage() const override;
  std::shared_ptr<Image> liveImage() const override;
  // Premultiplied ARGB, one 32-bit word per pixel in the machine's byte order, rows stride() bytes
  // apart. Valid until the next draw.
  const std::uint8_t* pixelData() const;
  int stride() const;
  // Goes up with every call that may change pixels (snapshots use it to know they are current).
  std::uint64_t changeCount() const override;
  // Undoes every save() still open, back to the state after construction.
  void resetState();

  void save() override;
  void restore() override;
  void translate(double tx, double ty) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void concat(const AffineTransform& t) override;
  AffineTransform currentTransform() const override;
  void clipToRect(const Rect& rect) override;
  void setFillColor(const Color& color) override;
  Color fillColor() const override;
  void fillRect(const Rect& rect) override;
  void clearRect(const Rect& rect) override;
  void setAlpha(double alpha) override;
  double alpha() const override;
  void drawImageInRect(const Image* image, const Rect& rect, BlendMode mode = BlendMode::Normal,
                       double alpha = 1.0) override;
  void drawImageAtPoint(const Image* image, Point point) override;
  Size drawTextInRect(std::string_view utf8, const Rect& rect, const Font& font,
                      LineBreakMode lineBreakMode = LineBreakMode::WordWrap,
                      TextAlignment alignment = TextAlignment::Left) override;
  Size drawTextAtPoint(std::string_view utf8, Point point, const Font& font) override;
  void setShadow(Size offset, double blur, const Color& color) override;
  void clearShadow() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace kit::graphics
