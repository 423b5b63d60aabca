/*
 * Draws rectangles, images and texts on a canvas context of the page. _state is what the caller
 * asked for and _sent what the context was last told; sync() compares them before a draw and
 * passes on the difference. Saves wait in _saved until saveInPage() forwards them, and restore()
 * undoes in the page just the ones forwarded. A new drawing method must raise _changes and call
 * sync() before its page call, with true if it uses the fill colour.
 */
#include "kit/backend/web/WebCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kit/backend/web/WebBitmap.h"
#include "kit/backend/web/WebImports.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/NineSlice.h"
#include "kit/graphics/TextBudget.h"
#include "kit/graphics/Truncation.h"

namespace kit::backend::web {
namespace {

using graphics::AffineTransform;
using graphics::Color;
using graphics::Rect;
using graphics::Size;

bool usable(double v) { return std::isfinite(v); }

}  // namespace

// The comparison turns away zero, negatives and NaN, usable() turns away infinity; all become
// scale 1.
WebCanvas::WebCanvas(int context, double scale) : _context(context), _scale(scale > 0 && usable(scale) ? scale : 1) {}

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
  // The next sync() then sends the transform and the alpha even when they equal the values last
  // sent.
  _sent.known = false;
}

void WebCanvas::clear() {
  // Counts drawing and erasing calls, not changed pixels: an image the page has no handle for
  // still adds one in drawImageInRect().
  ++_changes;
  popsheet_ctx_clear_all(_context);
}

void WebCanvas::sync(bool fill) {
  const auto& t = _state.transform;
  const auto& s = _sent.state.transform;
  if (!_sent.known || t.a != s.a || t.b != s.b || t.c != s.c || t.d != s.d || t.tx != s.tx || t.ty != s.ty) {
    // Points become pixels here: at scale 2 a move by 10 points goes out as factor 2 and offset
    // 20, so x = 5 lands on pixel 2 * 5 + 20 = 30. _sent keeps the unscaled matrix for the next
    // comparison.
    popsheet_ctx_set_transform(_context, t.a * _scale, t.b * _scale, t.c * _scale, t.d * _scale, t.tx * _scale,
                               t.ty * _scale);
    _sent.state.transform = t;
  }
  if (!_sent.known || _state.alpha != _sent.state.alpha) {
    popsheet_ctx_alpha(_context, _state.alpha);
    _sent.state.alpha = _state.alpha;
  }
  // The fill colour goes with the first fill after the context became unknown.
  bool fillKnown = _sent.known && _sent.fillKnown;
  _sent.known = true;
  if (!fill) return;
  const Color& c = _state.fill;
  const Color& f = _sent.state.fill;
  if (!fillKnown || c.red != f.red || c.green != f.green || c.blue != f.blue || c.alpha != f.alpha) {
    popsheet_ctx_fill_style(_context, c.red, c.green, c.blue, c.alpha);
    _sent.state.fill = c;
  }
  _sent.fillKnown = true;
}

void WebCanvas::saveInPage() {
  // Oldest first, so the forwarded levels are always the bottom of the stack. With two saves open,
  // a clip causes two page saves, and each later restore() finds its own partner.
  for (auto& level : _saved) {
    if (level.inPage) continue;
    popsheet_ctx_save(_context);
    level.inPage = true;
    level.sent = _sent;
  }
}

void WebCanvas::save() { _saved.push_back(Saved{_state, false, {}}); }

void WebCanvas::restore() {
  if (_saved.empty()) return;
  Saved level = _saved.back();
  _saved.pop_back();
  _state = level.state;
  // A level the page never saw needs no call: after save, translate, fill, restore, the next draw
  // finds _sent still holding the moved transform and sends the old one. A forwarded level rolls
  // the context back, so _sent must go back with it, or sync() would skip values the page has
  // lost.
  if (level.inPage) {
    popsheet_ctx_restore(_context);
    _sent = level.sent;
  }
}

void WebCanvas::translate(double tx, double ty) { concat(AffineTransform::makeTranslation(tx, ty)); }
void WebCanvas::scale(double sx, double sy) { concat(AffineTransform::makeScale(sx, sy)); }
void WebCanvas::rotate(double radians) { concat(AffineTransform::makeRotation(radians)); }

void WebCanvas::concat(const AffineTransform& t) {
  double det = t.determinant();
  // The determinant leaves out tx and ty, so they are tested apart. A refused matrix does not
  // change _state.transform; the empty clip alone stops the drawing, until the restore() of the
  // enclosing save. It needs no sync(), being empty under every transform.
  if (det == 0 || !usable(det) || !usable(t.tx) || !usable(t.ty)) {
    // A collapsed space draws nothing.
    saveInPage();
    popsheet_ctx_clip(_context, 0, 0, 0, 0);
    return;
  }
  _state.transform = t.concat(_state.transform);
}

AffineTransform WebCanvas::currentTransform() const { return _state.transform; }

void WebCanvas::clipToRect(const Rect& rect) {
  Rect r = rect.standardized();
  // The page must save before it clips, or restore() could not lift the clip, and it must have the
  // current transform, since the rectangle is in user space.
  saveInPage();
  sync();
  popsheet_ctx_clip(_context, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void WebCanvas::setFillColor(const Color& color) { _state.fill = color; }

Color WebCanvas::fillColor() const { return _state.fill; }

void WebCanvas::fillRect(const Rect& rect) {
  ++_changes;
  Rect r = rect.standardized();
  sync(true);
  popsheet_ctx_fill_rect(_context, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void WebCanvas::clearRect(const Rect& rect) {
  ++_changes;
  Rect r = rect.standardized();
  sync();
  popsheet_ctx_clear_rect(_context, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void WebCanvas::setAlpha(double alpha) {
  // Clamping would let NaN through, so anything not finite becomes 1, minus infinity included.
  _state.alpha = usable(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}

double WebCanvas::alpha() const { return _state.alpha; }

void WebCanvas::drawImageInRect(const graphics::Image* image, const Rect& rect, graphics::BlendMode, double alpha) {
  if (!image) return;
  ++_changes;
  int handle = WebBitmap::handleOf(*image);
  if (!handle) return;
  sync();
  Rect r = rect.standardized();
  double a = usable(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
  const double s = image->scale();
  const double pw = image->pixelWidth(), ph = image->pixelHeight();
  if (!image->isStretchable()) {
    popsheet_ctx_image(_context, handle, 0, 0, pw, ph, r.origin.x, r.origin.y, r.size.width, r.size.height, a);
    return;
  }
  // Nine slices (graphics::NineSlice): the caps keep their size, the middle row and column stretch.
  const Size size = image->size();
  auto columns = graphics::NineSlice::along(size.width, image->leftCapWidth(), r.size.width);
  auto rows = graphics::NineSlice::along(size.height, image->topCapHeight(), r.size.height);
  for (int j = 0; j < rows.count; ++j) {
    const auto& row = rows.band[j];
    for (int i = 0; i < columns.count; ++i) {
      const auto& col = columns.band[i];
      if (col.sourceLength <= 0 || row.sourceLength <= 0 || col.targetLength <= 0 || row.targetLength <= 0) continue;
      // Source bands are in the image's points and the page reads pixels, so a 5 point cap of an
      // image at scale 2 reads 10 pixels. Target bands are already in user space.
      popsheet_ctx_image(_context, handle, col.sourceStart * s, row.sourceStart * s, col.sourceLength * s,
                         row.sourceLength * s, r.origin.x + col.targetStart, r.origin.y + row.targetStart,
                         col.targetLength, row.targetLength, a);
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
  sync(true);
  selectFont(font);
  Rect r = rect.standardized();
  std::string text(utf8);
  const bool wrap = lineBreakMode == graphics::LineBreakMode::WordWrap;
  // Only what the rectangle can show goes to the page to be laid out.
  const std::size_t most = graphics::TextBudget::maximumBytes(r.size, font.renderedSize(), wrap);
  std::string shown(graphics::TextBudget::prefix(text, most));
  if (lineBreakMode == graphics::LineBreakMode::TailTruncation) {
    shown = graphics::tailTruncated(shown, r.size.width, [&](std::string_view line) { return font.sizeWithText(line).width; });
  }
  double out[2] = {0, 0};
  // Wrapped, the page draws as many lines as the rectangle shows (TextBudget's rule, as every canvas).
  const int lines = wrap ? static_cast<int>(graphics::TextBudget::linesShown(r.size.height, font.lineHeight())) : 0;
  popsheet_ctx_text(_context, shown.c_str(), r.origin.x, r.origin.y, r.size.width, r.size.height, lines,
                    static_cast<int>(alignment), 1, out);
  if (hasTextObserver()) {
    graphics::DrawnText drawn;
    // The observer gets the full text, not the shortened one, and rectangles in root points: the
    // transform is applied but not _scale.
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
  sync(true);
  selectFont(font);
  // A string_view need not end in a NUL, which the page's C string needs.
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
  // Canvas shadows ignore the context's transform, so the scale is applied by hand: 3 points at
  // scale 2 are sent as 6. Saving first lets restore() take the shadow away.
  double b = usable(blur) ? std::max(blur, 0.0) : 0.0;
  saveInPage();
  popsheet_ctx_shadow(_context, offset.width * _scale, offset.height * _scale, b * _scale, color.red, color.green,
                      color.blue, color.alpha);
}

void WebCanvas::clearShadow() {
  saveInPage();
  popsheet_ctx_shadow(_context, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace kit::backend::web
