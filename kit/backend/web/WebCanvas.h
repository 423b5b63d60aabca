#pragma once
// The browser canvas: kit's Canvas on a 2D context of the page (an on-screen <canvas> or an
// offscreen one), at SCALE pixels per point, so user space starts in points like the Cairo canvas.
// Texts are drawn with the same font files as the desktop, loaded by the page as web fonts, and laid
// out here by the rules of Canvas.h (word wrap at the width, lines that do not fit dropped but the
// first, one clipped line otherwise).
//
// The transform, fill colour and alpha are mirrored here so that currentTransform(), fillColor()
// and alpha() need no call into the page. Main thread only.

#include <cstdint>
#include <vector>

#include <memory>

#include "kit/graphics/OffscreenCanvas.h"

namespace kit::backend::web {

class WebCanvas final : public graphics::OffscreenCanvas {
 public:
  // CONTEXT is the page's handle of a 2D context (js/canvas.js), not owned; SCALE pixels
  // per point.
  WebCanvas(int context, double scale);
  // A canvas of its own, WIDTH x HEIGHT pixels, transparent; it releases its context when it goes.
  static std::unique_ptr<WebCanvas> offscreen(int width, int height, double scale);
  ~WebCanvas() override;
  WebCanvas(const WebCanvas&) = delete;
  WebCanvas& operator=(const WebCanvas&) = delete;

  int context() const { return _context; }
  double pixelScale() const { return _scale; }
  // Undoes every save() still open and sets the root transform again (a new frame).
  void resetState();
  std::uint64_t changeCount() const override { return _changes; }
  void clear() override;
  // A copy of the pixels as an Image at this canvas's scale.
  std::shared_ptr<graphics::Image> makeImage() const override;
  // An Image over this canvas's own pixels, no copy.
  std::shared_ptr<graphics::Image> liveImage() const override;

  void save() override;
  void restore() override;
  void translate(double tx, double ty) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void concat(const graphics::AffineTransform& t) override;
  graphics::AffineTransform currentTransform() const override;
  void clipToRect(const graphics::Rect& rect) override;
  void setFillColor(const graphics::Color& color) override;
  graphics::Color fillColor() const override;
  void fillRect(const graphics::Rect& rect) override;
  void clearRect(const graphics::Rect& rect) override;
  void setAlpha(double alpha) override;
  double alpha() const override;
  void drawImageInRect(const graphics::Image* image, const graphics::Rect& rect,
                       graphics::BlendMode mode = graphics::BlendMode::Normal, double alpha = 1.0) override;
  void drawImageAtPoint(const graphics::Image* image, graphics::Point point) override;
  graphics::Size drawTextInRect(std::string_view utf8, const graphics::Rect& rect, const graphics::Font& font,
                                graphics::LineBreakMode lineBreakMode = graphics::LineBreakMode::WordWrap,
                                graphics::TextAlignment alignment = graphics::TextAlignment::Left) override;
  graphics::Size drawTextAtPoint(std::string_view utf8, graphics::Point point, const graphics::Font& font) override;
  void setShadow(graphics::Size offset, double blur, const graphics::Color& color) override;
  void clearShadow() override;

 private:
  struct State {
    graphics::AffineTransform transform;  // user space to root points
    graphics::Color fill = graphics::Color::blackColor();
    double alpha = 1;
  };
  // The page's context gets the transform only before something is drawn or clipped with it, and a
  // save only before a state that its restore must undo: the first call on a new canvas makes the
  // browser allocate its pixels, which for a screen-sized backing store of a view that turns out to
  // draw nothing (about 50 ms on a phone's CPU) is wasted.
  void applyTransform() { _transformSent = false; }
  void sendTransform() const;
  void sendSaves() const;
  void selectFont(const graphics::Font& font) const;

  int _context;
  bool _ownsContext = false;
  double _scale;
  State _state;
  std::vector<State> _saved;
  std::uint64_t _changes = 0;
  mutable bool _transformSent = false;
  mutable std::size_t _savesSent = 0;  // of _saved, from the first: those the page's context has
};

}  // namespace kit::backend::web
