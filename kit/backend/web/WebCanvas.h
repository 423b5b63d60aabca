#pragma once
// The browser canvas: kit's Canvas on a 2D context of the page (an on-screen <canvas> or an
// offscreen one), at SCALE pixels per point, so user space starts in points like the Cairo canvas.
// Texts are drawn with the same font files as the desktop, loaded by the page as web fonts, and laid
// out here by the rules of Canvas.h (word wrap at the width, lines that do not fit dropped but the
// first, one clipped line otherwise).
//
// The transform, fill colour and alpha are kept here and handed to the page's context only when
// something is drawn with them, and a save() reaches the page only when a clip or a shadow needs
// it: the compositor saves, moves and restores for every view of the tree, and each call into the
// page costs more than the bookkeeping (a frame of a pop made some 400 calls for ten pictures).
// currentTransform(), fillColor() and alpha() need no call into the page. Main thread only.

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
  // What the page's context has, as far as it was told (unknown: told again).
  struct Sent {
    State state;
    bool known = false;      // the transform and the alpha
    bool fillKnown = false;  // the fill colour, told only at a fill
  };
  struct Saved {
    State state;
    bool inPage = false;  // the page's context saved too (a clip or a shadow came after it)
    Sent sent;            // what the page's context had when it saved
  };
  // Hands the page what drawing needs: the transform and the alpha, and with FILL the fill colour.
  void sync(bool fill = false);
  // The saves the page has not had yet, before a clip or a shadow changes its own state.
  void saveInPage();
  void selectFont(const graphics::Font& font) const;

  int _context;
  bool _ownsContext = false;
  double _scale;
  State _state;
  std::vector<Saved> _saved;
  Sent _sent;
  std::uint64_t _changes = 0;
};

}  // namespace kit::backend::web
