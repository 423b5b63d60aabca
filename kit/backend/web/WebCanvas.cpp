#include "kit/backend/web/WebCanvas.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kit/backend/web/WebBitmap.h"
#include "kit/graphics/Image.h"

namespace kit::backend::web {
namespace {

using graphics::AffineTransform;
using graphics::Color;
using graphics::Rect;
using graphics::Size;

EM_JS(void, popsheet_ctx_set_transform, (int ctx, double a, double b, double c, double d, double tx, double ty),
      { Module.popsheet.contexts[ctx].setTransform(a, b, c, d, tx, ty); });
EM_JS(int, popsheet_offscreen_context, (int width, int height), {
  return Module.popsheet.offscreenContext(width, height);
});
EM_JS(void, popsheet_context_release, (int ctx), { Module.popsheet.releaseContext(ctx); });
EM_JS(int, popsheet_canvas_copy, (int ctx, int* size), {
  var handle = Module.popsheet.copyCanvas(ctx);
  var image = Module.popsheet.images[handle];
  HEAP32[size >> 2] = image.width;
  HEAP32[(size >> 2) + 1] = image.height;
  return handle;
});
// The context's own canvas registered as an image too, no copy: it shows what the canvas holds when
// it is drawn, and keeps the canvas alive after the context's handle is released.
EM_JS(int, popsheet_canvas_live, (int ctx, int* size), {
  var canvas = Module.popsheet.contexts[ctx].canvas;
  HEAP32[size >> 2] = canvas.width;
  HEAP32[(size >> 2) + 1] = canvas.height;
  return Module.popsheet.addImage(canvas);
});
EM_JS(void, popsheet_ctx_save, (int ctx), { Module.popsheet.contexts[ctx].save(); });
EM_JS(void, popsheet_ctx_restore, (int ctx), { Module.popsheet.contexts[ctx].restore(); });
EM_JS(void, popsheet_ctx_clip, (int ctx, double x, double y, double w, double h), {
  var c = Module.popsheet.contexts[ctx];
  c.beginPath();
  c.rect(x, y, w, h);
  c.clip();
});
EM_JS(void, popsheet_ctx_fill_style, (int ctx, double r, double g, double b, double a), {
  Module.popsheet.contexts[ctx].fillStyle = Module.popsheet.css(r, g, b, a);
});
EM_JS(void, popsheet_ctx_alpha, (int ctx, double a), { Module.popsheet.contexts[ctx].globalAlpha = a; });
EM_JS(void, popsheet_ctx_fill_rect, (int ctx, double x, double y, double w, double h),
      { Module.popsheet.contexts[ctx].fillRect(x, y, w, h); });
EM_JS(void, popsheet_ctx_clear_rect, (int ctx, double x, double y, double w, double h), {
  // Clearing ignores the shadow and the alpha as the interface promises.
  var c = Module.popsheet.contexts[ctx];
  c.save();
  c.shadowColor = 'transparent';
  c.clearRect(x, y, w, h);
  c.restore();
});
EM_JS(void, popsheet_ctx_clear_all, (int ctx), {
  var c = Module.popsheet.contexts[ctx];
  c.save();
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, c.canvas.width, c.canvas.height);
  c.restore();
});
EM_JS(void, popsheet_ctx_shadow, (int ctx, double dx, double dy, double blur, double r, double g, double b, double a), {
  var c = Module.popsheet.contexts[ctx];
  c.shadowOffsetX = dx;
  c.shadowOffsetY = dy;
  c.shadowBlur = blur;
  c.shadowColor = Module.popsheet.css(r, g, b, a);
});
EM_JS(void, popsheet_ctx_font, (int ctx, const char* family, int bold, double size), {
  Module.popsheet.contexts[ctx].font = Module.popsheet.fontCSS(UTF8ToString(family), bold, size);
});
// Lays out and draws; writes the width and height of what was laid out to OUT[0] and OUT[1].
EM_JS(void, popsheet_ctx_text,
      (int ctx, const char* text, double x, double y, double w, double h, int wrap, int align, int limited,
       double* out),
      {
        var size = Module.popsheet.drawText(Module.popsheet.contexts[ctx], UTF8ToString(text), x, y, w, h, !!wrap,
                                            align, !!limited);
        HEAPF64[out >> 3] = size[0];
        HEAPF64[(out >> 3) + 1] = size[1];
      });
EM_JS(void, popsheet_ctx_image,
      (int ctx, int image, double sx, double sy, double sw, double sh, double x, double y, double w, double h,
       double alpha),
      {
        var c = Module.popsheet.contexts[ctx];
        var source = Module.popsheet.images[image];
        if (!source || sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
        var old = c.globalAlpha;
        c.globalAlpha = old * alpha;
        c.drawImage(source, sx, sy, sw, sh, x, y, w, h);
        c.globalAlpha = old;
      });

bool usable(double v) { return std::isfinite(v); }

}  // namespace

WebCanvas::WebCanvas(int context, double scale) : _context(context), _scale(scale > 0 && usable(scale) ? scale : 1) {
  applyTransform();
}

WebCanvas::~WebCanvas() {
  if (_ownsContext) popsheet_context_release(_context);
}

std::unique_ptr<WebCanvas> WebCanvas::offscreen(int width, int height, double scale) {
  auto canvas = std::make_unique<WebCanvas>(popsheet_offscreen_context(width, height), scale);
  canvas->_ownsContext = true;
  return canvas;
}

std::shared_ptr<graphics::Image> WebCanvas::makeImage() const {
  int size[2] = {0, 0};
  int handle = popsheet_canvas_copy(_context, size);
  if (!handle) return nullptr;
  return graphics::Image::imageWithBitmap(std::make_shared<WebBitmap>(handle, size[0], size[1]), _scale);
}

std::shared_ptr<graphics::Image> WebCanvas::liveImage() const {
  int size[2] = {0, 0};
  int handle = popsheet_canvas_live(_context, size);
  if (!handle) return nullptr;
  return graphics::Image::imageWithBitmap(std::make_shared<WebBitmap>(handle, size[0], size[1]), _scale);
}

void WebCanvas::resetState() {
  while (!_saved.empty()) restore();
  _state = State{};
  applyTransform();
  popsheet_ctx_fill_style(_context, 0, 0, 0, 1);
  popsheet_ctx_alpha(_context, 1);
}

void WebCanvas::clear() {
  ++_changes;
  popsheet_ctx_clear_all(_context);
}

void WebCanvas::applyTransform() const {
  const auto& t = _state.transform;
  popsheet_ctx_set_transform(_context, t.a * _scale, t.b * _scale, t.c * _scale, t.d * _scale, t.tx * _scale,
                             t.ty * _scale);
}

void WebCanvas::save() {
  _saved.push_back(_state);
  popsheet_ctx_save(_context);
}

void WebCanvas::restore() {
  if (_saved.empty()) return;
  _state = _saved.back();
  _saved.pop_back();
  popsheet_ctx_restore(_context);
  applyTransform();
}

void WebCanvas::translate(double tx, double ty) { concat(AffineTransform::makeTranslation(tx, ty)); }
void WebCanvas::scale(double sx, double sy) { concat(AffineTransform::makeScale(sx, sy)); }
void WebCanvas::rotate(double radians) { concat(AffineTransform::makeRotation(radians)); }

void WebCanvas::concat(const AffineTransform& t) {
  double det = t.determinant();
  if (det == 0 || !usable(det) || !usable(t.tx) || !usable(t.ty)) {
    // A collapsed space draws nothing.
    popsheet_ctx_clip(_context, 0, 0, 0, 0);
    return;
  }
  _state.transform = t.concat(_state.transform);
  applyTransform();
}

AffineTransform WebCanvas::currentTransform() const { return _state.transform; }

void WebCanvas::clipToRect(const Rect& rect) {
  Rect r = rect.standardized();
  popsheet_ctx_clip(_context, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void WebCanvas::setFillColor(const Color& color) {
  _state.fill = color;
  popsheet_ctx_fill_style(_context, color.red, color.green, color.blue, color.alpha);
}

Color WebCanvas::fillColor() const { return _state.fill; }

void WebCanvas::fillRect(const Rect& rect) {
  ++_changes;
  Rect r = rect.standardized();
  popsheet_ctx_fill_rect(_context, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void WebCanvas::clearRect(const Rect& rect) {
  ++_changes;
  Rect r = rect.standardized();
  popsheet_ctx_clear_rect(_context, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void WebCanvas::setAlpha(double alpha) {
  _state.alpha = usable(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
  popsheet_ctx_alpha(_context, _state.alpha);
}

double WebCanvas::alpha() const { return _state.alpha; }

void WebCanvas::drawImageInRect(const graphics::Image* image, const Rect& rect, graphics::BlendMode, double alpha) {
  if (!image) return;
  ++_changes;
  int handle = WebBitmap::handleOf(*image);
  if (!handle) return;
  Rect r = rect.standardized();
  double a = usable(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
  const double s = image->scale();
  const double pw = image->pixelWidth(), ph = image->pixelHeight();
  if (!image->isStretchable()) {
    popsheet_ctx_image(_context, handle, 0, 0, pw, ph, r.origin.x, r.origin.y, r.size.width, r.size.height, a);
    return;
  }
  // Nine slices: the caps keep their size in points, the one-point middle row and column stretch.
  const Size size = image->size();
  auto slices = [](double capPoints, double total, double target) {
    // {source start, source length, target start, target length} in points for the three bands.
    struct Band {
      double s0, sl, t0, tl;
    };
    std::array<Band, 3> bands{};
    if (capPoints <= 0) {
      bands[0] = {0, 0, 0, 0};
      bands[1] = {0, total, 0, target};
      bands[2] = {total, 0, target, 0};
      return bands;
    }
    double lead = std::min(capPoints, total), trail = std::max(total - lead - 1, 0.0);
    double middle = std::max(target - lead - trail, 0.0);
    bands[0] = {0, lead, 0, lead};
    bands[1] = {lead, total - lead - trail, lead, middle};
    bands[2] = {total - trail, trail, lead + middle, trail};
    return bands;
  };
  auto columns = slices(image->leftCapWidth(), size.width, r.size.width);
  auto rows = slices(image->topCapHeight(), size.height, r.size.height);
  for (const auto& row : rows) {
    for (const auto& col : columns) {
      popsheet_ctx_image(_context, handle, col.s0 * s, row.s0 * s, col.sl * s, row.sl * s, r.origin.x + col.t0,
                         r.origin.y + row.t0, col.tl, row.tl, a);
    }
  }
}

void WebCanvas::drawImageAtPoint(const graphics::Image* image, graphics::Point point) {
  if (!image) return;
  drawImageInRect(image, Rect(point.x, point.y, image->size().width, image->size().height));
}

void WebCanvas::selectFont(const graphics::Font& font) const {
  popsheet_ctx_font(_context, font.family().c_str(), font.bold() ? 1 : 0, std::max(font.renderedSize(), 0.0));
}

Size WebCanvas::drawTextInRect(std::string_view utf8, const Rect& rect, const graphics::Font& font,
                               graphics::LineBreakMode lineBreakMode, graphics::TextAlignment alignment) {
  ++_changes;
  selectFont(font);
  Rect r = rect.standardized();
  std::string text(utf8);
  double out[2] = {0, 0};
  popsheet_ctx_text(_context, text.c_str(), r.origin.x, r.origin.y, r.size.width, r.size.height,
                    lineBreakMode == graphics::LineBreakMode::WordWrap ? 1 : 0, static_cast<int>(alignment), 1, out);
  if (hasTextObserver()) {
    graphics::DrawnText drawn;
    drawn.text = text;
    drawn.layoutRect = _state.transform.apply(r);
    drawn.rect = _state.transform.apply(Rect(r.origin.x, r.origin.y, out[0], out[1]));
    drawn.fontName = font.name();
    drawn.fontSize = font.pointSize();
    drawn.color = _state.fill;
    reportText(drawn);
  }
  return {out[0], out[1]};
}

Size WebCanvas::drawTextAtPoint(std::string_view utf8, graphics::Point point, const graphics::Font& font) {
  ++_changes;
  selectFont(font);
  std::string text(utf8);
  double out[2] = {0, 0};
  popsheet_ctx_text(_context, text.c_str(), point.x, point.y, 0, 0, 0, 0, 0, out);
  if (hasTextObserver()) {
    graphics::DrawnText drawn;
    drawn.text = text;
    drawn.rect = drawn.layoutRect = _state.transform.apply(Rect(point.x, point.y, out[0], out[1]));
    drawn.fontName = font.name();
    drawn.fontSize = font.pointSize();
    drawn.color = _state.fill;
    drawn.atPoint = true;
    reportText(drawn);
  }
  return {out[0], out[1]};
}

void WebCanvas::setShadow(Size offset, double blur, const Color& color) {
  double b = usable(blur) ? std::max(blur, 0.0) : 0.0;
  popsheet_ctx_shadow(_context, offset.width * _scale, offset.height * _scale, b * _scale, color.red, color.green,
                      color.blue, color.alpha);
}

void WebCanvas::clearShadow() { popsheet_ctx_shadow(_context, 0, 0, 0, 0, 0, 0, 0); }

}  // namespace kit::backend::web
