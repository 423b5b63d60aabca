/*
 * Draws rectangles, images and text onto an ARGB32 Cairo surface, with Pango laying out the text.
 * Cairo keeps the transform and the clip, while fill colour, global alpha and shadow live in
 * State; save() and restore() move both together. Fills, images and text go through Impl::draw,
 * which runs the drawing straight onto the surface or, under a shadow, into a temporary surface
 * that yields both shadow and content. Text is laid out into a shared list of lines first and then
 * shown from it, so the two steps must follow each other directly.
 */
#include "kit/graphics/CairoCanvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/graphics/CairoSupport.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/NineSlice.h"
#include "kit/graphics/TextBudget.h"
#include "kit/graphics/Truncation.h"

namespace kit::graphics {
namespace {

// The part of the drawing state that is not kept in the Cairo context; it is copied whole on
// save().
struct State {
  Color fill = Color::blackColor();
  double alpha = 1;
  bool shadow = false;
  Size shadowOffset;
  double shadowBlur = 0;
  Color shadowColor;
};

// Cairo computes x' = xx * x + xy * y + x0 and y' = yx * x + yy * y + y0, hence the order yx
// before xy.
AffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

// One pass of a box blur of half-width R along rows (STEP 1) or columns (STEP = stride), in place.
void boxBlurLine(unsigned char* line, int count, std::ptrdiff_t step, int r, std::vector<unsigned char>& scratch) {
  scratch.resize(static_cast<std::size_t>(count));
  int window = 2 * r + 1;
  int sum = 0;
  // Positions outside the line count as zero, so coverage fades toward the ends.
  for (int i = -r; i <= r; ++i)
    if (i >= 0 && i < count) sum += line[i * step];
  for (int i = 0; i < count; ++i) {
    // Half the window is added to round to nearest: with r = 1 a sum of 200 gives 201 / 3 = 67.
    // The result waits in scratch because the sliding sum still has to subtract the original
    // bytes.
    scratch[static_cast<std::size_t>(i)] = static_cast<unsigned char>((sum + window / 2) / window);
    // One value leaves and one enters per step, so the cost does not grow with r.
    int out = i - r, in = i + r + 1;
    if (out >= 0) sum -= line[out * step];
    if (in < count) sum += line[in * step];
  }
  for (int i = 0; i < count; ++i) line[i * step] = scratch[static_cast<std::size_t>(i)];
}

// Three box passes each way approximate a Gaussian of the given sigma (in pixels).
void blurAlpha(unsigned char* data, int width, int height, int stride, double sigma) {
  if (sigma <= 0) return;
  // A box of width w has variance (w * w - 1) / 12, so three of them give sigma squared when w =
  // sqrt(4 * sigma * sigma + 1), and r is (w - 1) / 2. For sigma 3, w is about 6.08 and r rounds
  // from 2.54 to 3. The minimum of 1 keeps a small sigma from blurring nothing.
  int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  std::vector<unsigned char> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) boxBlurLine(data + static_cast<std::ptrdiff_t>(y) * stride, width, 1, r, scratch);
    for (int x = 0; x < width; ++x) boxBlurLine(data + x, height, stride, r, scratch);
  }
}

// One laid-out line ready to show. The Pango line is borrowed from the layout, so an entry is good
// only until the layout's text changes.
struct Line {
  PangoLayoutLine* line;
  double originX;   // where the line's origin goes, in user space
  double baseline;  // y of its baseline
  Rect box;         // its logical box
};

}  // namespace

struct CairoCanvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Device pixels per unit of user space, before any transform set by the caller.
  double scale = 1;
  PangoContext* pango = nullptr;
  PangoLayout* layout = nullptr;
  State state;
  std::vector<State> stack;
  std::uint64_t changes = 0;
  std::vector<Line> lines;  // reused between text draws

  Impl(int w, int h, double s) : scale(s) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 0), std::max(h, 0));
    cr = cairo_create(surface);
    // Set before the Pango context is made, since that context takes over the transform of cr. At
    // scale 2 a side of 10 units covers 20 pixels.
    cairo_scale(cr, scale, scale);
    pango = pango_cairo_create_context(cr);
    configureTextContext(pango);
    layout = pango_layout_new(pango);
  }
  ~Impl() {
    g_object_unref(layout);
    g_object_unref(pango);
    cairo_destroy(cr);
    // Drops only this object's reference; an image from liveImage() has its own and keeps the
    // pixels alive.
    cairo_surface_destroy(surface);
  }

  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }

  // Runs OP(cairo_t*, alpha) with the global alpha, and first under the shadow when one is set.
  // BOUNDS (user space) must hold everything OP draws.
  template <class Op>
  void draw(const Rect& bounds, Op&& op) {
    // Counted before the early returns, so the count can rise without a pixel having changed.
    ++changes;
    if (!state.shadow || state.shadowColor.alpha <= 0) {
      op(cr, state.alpha);
      return;
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    Rect device = fromCairo(m).apply(bounds);
    // Blur and offset follow the base scale only, not the current transform, so a rotated drawing
    // keeps its shadow on the same side. Blur 4 at scale 2 gives sigma 4 and a pad of 13 pixels.
    double sigma = state.shadowBlur * scale / 2;
    int pad = static_cast<int>(std::ceil(3 * sigma)) + 1;
    double offX = state.shadowOffset.width * scale, offY = state.shadowOffset.height * scale;
    // Only what lands on the surface, itself or as its shadow, is worth rendering.
    Rect visible(0, 0, width(), height());
    // Content beyond an edge may still throw its shadow onto the surface: with a shadow 10 pixels
    // to the right, content up to 10 pixels left of the surface matters, and the pad adds the
    // spread of the blur.
    Rect reach = visible.unionWith(visible.offset(-offX, -offY)).inset(-pad, -pad);
    device = device.intersection(reach);
    if (device.isEmpty()) return;
    // The pad on each side gives the blur room inside the temporary surface. Whole-pixel origins
    // let the content go back later without being resampled.
    int x0 = static_cast<int>(std::floor(device.minX())) - pad;
    int y0 = static_cast<int>(std::floor(device.minY())) - pad;
    int w = static_cast<int>(std::ceil(device.maxX())) + pad - x0;
    int h = static_cast<int>(std::ceil(device.maxY())) + pad - y0;

    cairo_surface_t* content = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* ccr = cairo_create(content);
    // The canvas transform, moved so that device pixel (x0, y0) becomes pixel (0, 0) of the
    // temporary surface.
    cairo_matrix_t shifted = m;
    shifted.x0 -= x0;
    shifted.y0 -= y0;
    cairo_set_matrix(ccr, &shifted);
    // Drawn without the global alpha, which is applied when shadow and content are put on the
    // canvas; passing it here as well would apply it twice.
    op(ccr, 1.0);
    cairo_destroy(ccr);
    // Cairo must finish pending drawing before the bytes are read directly; mark_dirty below is
    // the counterpart after writing them.
    cairo_surface_flush(content);

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_surface_flush(mask);
    const unsigned char* src = cairo_image_surface_get_data(content);
    unsigned char* dst = cairo_image_surface_get_data(mask);
    int srcStride = cairo_image_surface_get_stride(content), dstStride = cairo_image_surface_get_stride(mask);
    if (src && dst) {
      for (int y = 0; y < h; ++y) {
        const unsigned char* s = src + static_cast<std::ptrdiff_t>(y) * srcStride;
        unsigned char* d = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = 0; x < w; ++x) {
          std::uint32_t px;
          std::memcpy(&px, s + x * 4, 4);
          // An ARGB32 pixel is a native-endian 32-bit word with alpha in its top byte, so the
          // shift works on either byte order.
          d[x] = static_cast<unsigned char>(px >> 24);
        }
      }
      blurAlpha(dst, w, h, dstStride, sigma);
    }
    cairo_surface_mark_dirty(mask);

    cairo_save(cr);
    // Mask and content are already in device pixels, so the transform must not act on them again.
    // The caller's clip still holds, as changing the matrix does not move it.
    cairo_identity_matrix(cr);
    const Color& sc = state.shadowColor;
    cairo_set_source_rgba(cr, sc.red, sc.green, sc.blue, sc.alpha * state.alpha);
    // The shadow goes down first so that the content covers it.
    cairo_mask_surface(cr, mask, x0 + offX, y0 + offY);
    cairo_set_source_surface(cr, content, x0, y0);
    cairo_paint_with_alpha(cr, state.alpha);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(content);
  }

  void setFill(cairo_t* c, double alpha) const {
    const Color& f = state.fill;
    cairo_set_source_rgba(c, f.red, f.green, f.blue, f.alpha * alpha);
  }

  // Pattern matrix that maps DEST (user space) onto the source pixels [0, pw] x [0, ph].
  static void mapOnto(cairo_pattern_t* pattern, double dx, double dy, double dw, double dh, double pw, double ph) {
    cairo_matrix_t pm;
    // A Cairo pattern matrix leads from user space to the pattern, the reverse of the drawing
    // direction. With dx = 10, dw = 20 and pw = 40, x = 10 maps to 0 and x = 30 to 40. dw and dh
    // must not be zero.
    cairo_matrix_init(&pm, pw / dw, 0, 0, ph / dh, -dx * pw / dw, -dy * ph / dh);
    cairo_pattern_set_matrix(pattern, &pm);
  }

  static void fillWith(cairo_t* c, cairo_pattern_t* pattern, double x, double y, double w, double h, double alpha) {
    cairo_set_source(c, pattern);
    cairo_rectangle(c, x, y, w, h);
    // cairo_fill takes no alpha, so a translucent fill clips to the rectangle and paints instead;
    // the save and restore around it remove that clip again.
    if (alpha >= 1) {
      cairo_fill(c);
    } else {
      cairo_save(c);
      cairo_clip(c);
      cairo_paint_with_alpha(c, alpha);
      cairo_restore(c);
    }
  }

  // Edge positions of the slices along one axis (graphics::NineSlice): source in points, destination
  // in user space. Returns how many slices there are.
  static int slices(double imageLength, int cap, double destStart, double destLength, double src[4], double dst[4]) {
    // Both arrays receive one edge more than there are slices: slice i lies between entries i and
    // i + 1, so four entries hold at most three slices.
    NineSlice::Bands bands = NineSlice::along(imageLength, cap, destLength);
    for (int i = 0; i < bands.count; ++i) {
      src[i] = bands.band[i].sourceStart;
      dst[i] = destStart + bands.band[i].targetStart;
    }
    src[bands.count] = imageLength;
    dst[bands.count] = destStart + destLength;
    return bands.count;
  }

  // Paints the image over R, as one piece or as a grid of slices. The patterns that ImageAccess
  // hands out are not released here.
  void paintImage(cairo_t* c, const Image& image, const Rect& r, double alpha) {
    double pw = image.pixelWidth(), ph = image.pixelHeight();
    if (!image.isStretchable()) {
      cairo_pattern_t* p = ImageAccess::pattern(image);
      mapOnto(p, r.origin.x, r.origin.y, r.size.width, r.size.height, pw, ph);
      cairo_matrix_t m;
      cairo_get_matrix(c, &m);
      // Zero off-diagonal terms mean scaling, flipping and moving only. A quarter turn has them
      // set and takes the other branch.
      if (m.xy == 0 && m.yx == 0) {
        // Upright: fill the rectangle (crisp edges, the image's edge pixels padded out to them).
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        fillWith(c, p, r.origin.x, r.origin.y, r.size.width, r.size.height, alpha);
      } else {
        // Turned: paint the image itself, its edges smoothed by the filter. Far cheaper than
        // filling a turned rectangle, which makes Cairo build a coverage mask first.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
        cairo_set_source(c, p);
        // Painting covers the whole clip, but outside the image the pattern is transparent, so
        // nothing else is touched.
        cairo_paint_with_alpha(c, alpha);
      }
      return;
    }
    Size size = image.size();
    double sx[4], dx[4], sy[4], dy[4];
    int cols = slices(size.width, image.leftCapWidth(), r.origin.x, r.size.width, sx, dx);
    int rows = slices(size.height, image.topCapHeight(), r.origin.y, r.size.height, sy, dy);
    // Inner edges on whole device pixels, so neighbouring slices meet without a seam.
    cairo_matrix_t m;
    cairo_get_matrix(c, &m);
    if (m.xy == 0 && m.yx == 0 && m.xx != 0 && m.yy != 0) {
      // The edge is rounded in device space and mapped back: with m.xx = 2 and m.x0 = 0, 10.3
      // becomes 20.6, then 21, then 10.5. The outermost edges stay where the caller's rectangle
      // puts them.
      for (int i = 1; i < cols; ++i) dx[i] = (std::round(dx[i] * m.xx + m.x0) - m.x0) / m.xx;
      for (int j = 1; j < rows; ++j) dy[j] = (std::round(dy[j] * m.yy + m.y0) - m.y0) / m.yy;
    }
    double s = image.scale();
    for (int j = 0; j < rows; ++j) {
      // Points times the image's scale are pixels. Neighbouring slices round the same shared edge,
      // so no source row is skipped or used twice.
      int py0 = static_cast<int>(std::lround(sy[j] * s)), py1 = static_cast<int>(std::lround(sy[j + 1] * s));
      double dh = dy[j + 1] - dy[j];
      // Slices without source pixels or without room in the destination are left out, which also
      // keeps mapOnto from dividing by zero.
      if (py1 <= py0 || dh <= 0) continue;
      for (int i = 0; i < cols; ++i) {
        int px0 = static_cast<int>(std::lround(sx[i] * s)), px1 = static_cast<int>(std::lround(sx[i + 1] * s));
        double dw = dx[i + 1] - dx[i];
        if (px1 <= px0 || dw <= 0) continue;
        cairo_pattern_t* p = ImageAccess::slicePattern(image, i, j, px0, py0, px1 - px0, py1 - py0);
        mapOnto(p, dx[i], dy[j], dw, dh, px1 - px0, py1 - py0);
        fillWith(c, p, dx[i], dy[j], dw, dh, alpha);
      }
    }
  }

  // Lays TEXT out in R and fills `lines` with what is to be drawn; returns the box of those lines.
  //
  // Only as much text as R can show is laid out (graphics::TextBudget): a prefix of the text, twice
  // as long each time, until it runs past what R shows (a line below the bottom when wrapping; a
  // second line, or a first one wider than R by an em, when clipping) or the whole text is in, never
  // past the budget. Line breaks are greedy, so the lines of such a prefix that R shows are those of
  // the whole text. A clipped line that is centred or right-aligned and far wider than R is aligned
  // as the part that was laid out.
  Rect layOut(std::string_view text, const Rect& r, const Font& font, bool wrap, TextAlignment alignment) {
    const std::size_t most = TextBudget::maximumBytes(r.size, font.renderedSize(), wrap);
    std::size_t length = TextBudget::firstLength(most);
    for (;;) {
      std::string_view part = TextBudget::prefix(text, length);
      bool pastTheEdge = false;
      // Each round starts over and replaces `lines`, so on return they belong to the same layout
      // as the returned box.
      Rect box = layOutWhole(part, r, font, wrap, alignment, &pastTheEdge);
      if (part.size() == text.size() || pastTheEdge || length >= most) return box;
      length = TextBudget::nextLength(length, most);
    }
  }

  // Lays all of TEXT out (see layOut). PASTTHEEDGE, when given, tells whether the layout holds more
  // than R shows.
  Rect layOutWhole(std::string_view text, const Rect& r, const Font& font, bool wrap, TextAlignment alignment,
                   bool* pastTheEdge = nullptr) {
    // Emptied before the layout changes, because the old entries point to lines of its previous
    // text.
    lines.clear();
    setLayoutText(layout, text, font, wrap ? std::max(r.size.width, 0.0) : -1);
    // Needed before measuring: the transform of cr may have changed since the layout was last
    // used, and text metrics can depend on it.
    pango_cairo_update_layout(cr, layout);
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    Rect box;
    bool first = true;
    do {
      PangoRectangle inLayout, own;
      // These extents place the line vertically within the layout; the line's own extents, taken
      // below, give its width and its offset from its origin, from which the alignment is worked
      // out here.
      pango_layout_iter_get_line_extents(it, nullptr, &inLayout);
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
      pango_layout_line_get_extents(line, nullptr, &own);
      double top = static_cast<double>(inLayout.y) / PANGO_SCALE;
      double h = static_cast<double>(inLayout.height) / PANGO_SCALE;
      double w = static_cast<double>(own.width) / PANGO_SCALE;
      if (!TextBudget::showsLine(lines.size(), top + h, r.size.height)) {
        if (pastTheEdge) *pastTheEdge = true;
        break;
      }
      double left = r.origin.x;
      // In a rectangle 100 wide, a line of 40 moves right by 30. A line wider than the rectangle
      // gets a negative shift and sticks out equally on both sides.
      if (alignment == TextAlignment::Center) left += (r.size.width - w) / 2;
      if (alignment == TextAlignment::Right) left += r.size.width - w;
      // The logical box need not start at the line's origin, so its offset is taken off to make
      // the box begin at left.
      Line l{line, left - static_cast<double>(own.x) / PANGO_SCALE,
             r.origin.y + static_cast<double>(pango_layout_iter_get_baseline(it)) / PANGO_SCALE,
             Rect(left, r.origin.y + top, w, h)};
      lines.push_back(l);
      // Lines arrive from top to bottom, so the top stays that of the first line and the bottom is
      // that of the latest; left and right widen as needed.
      box = first ? l.box : Rect(std::min(box.minX(), l.box.minX()), box.minY(),
                                 std::max(box.maxX(), l.box.maxX()) - std::min(box.minX(), l.box.minX()),
                                 l.box.maxY() - box.minY());
      first = false;
    } while (wrap && pango_layout_iter_next_line(it));
    // For clipped text this verdict replaces the one from the loop, which looks only at the height
    // of the first line.
    if (!wrap && pastTheEdge) {
      *pastTheEdge = pango_layout_get_line_count(layout) > 1 ||
                     box.size.width > r.size.width + std::max(font.renderedSize(), 1.0);
    }
    // The lines belong to the layout and outlive the iterator.
    pango_layout_iter_free(it);
    return box;
  }

  // Shows the lines of the latest layout on C, which is either the canvas or the temporary surface
  // of a shadowed drawing. CLIP is in user space and lasts for this call only.
  void showLines(cairo_t* c, double alpha, const Rect* clip) {
    cairo_save(c);
    if (clip) {
      cairo_rectangle(c, clip->origin.x, clip->origin.y, clip->size.width, clip->size.height);
      cairo_clip(c);
    }
    setFill(c, alpha);
    for (const auto& l : lines) {
      cairo_move_to(c, l.originX, l.baseline);
      pango_cairo_show_layout_line(c, l.line);
    }
    cairo_restore(c);
  }
};

// size() and currentTransform() divide by the scale, so a zero, negative, infinite or NaN one is
// replaced by 1.
CairoCanvas::CairoCanvas(int pixelWidth, int pixelHeight, double scale)
    : _impl(std::make_unique<Impl>(pixelWidth, pixelHeight, scale > 0 && std::isfinite(scale) ? scale : 1.0)) {}

CairoCanvas::~CairoCanvas() = default;

int CairoCanvas::pixelWidth() const { return _impl->width(); }
int CairoCanvas::pixelHeight() const { return _impl->height(); }
double CairoCanvas::pixelScale() const { return _impl->scale; }
Size CairoCanvas::size() const { return {_impl->width() / _impl->scale, _impl->height() / _impl->scale}; }

// Empties the whole surface, even outside the current clip; save and restore bring back the clip
// and the operator afterwards.
void CairoCanvas::clear() {
  cairo_t* cr = _impl->cr;
  cairo_save(cr);
  cairo_reset_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  ++_impl->changes;
}

// Takes a snapshot: the pixels are copied, so later drawing on the canvas does not show in the
// image.
std::shared_ptr<Image> CairoCanvas::makeImage() const {
  cairo_surface_t* src = _impl->surface;
  cairo_surface_flush(src);
  int w = _impl->width(), h = _impl->height();
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(copy);
  const unsigned char* from = cairo_image_surface_get_data(src);
  unsigned char* to = cairo_image_surface_get_data(copy);
  int fromStride = cairo_image_surface_get_stride(src), toStride = cairo_image_surface_get_stride(copy);
  if (from && to) {
    // Equal strides allow one block copy, row padding included; otherwise each row is copied by
    // its pixels, four bytes apiece.
    if (fromStride == toStride) {
      std::memcpy(to, from, static_cast<std::size_t>(fromStride) * static_cast<std::size_t>(h));
    } else {
      for (int y = 0; y < h; ++y)
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * toStride, from + static_cast<std::ptrdiff_t>(y) * fromStride,
                    static_cast<std::size_t>(w) * 4);
    }
  }
  cairo_surface_mark_dirty(copy);
  return ImageAccess::adopt(copy, _impl->scale);
}

// Shares the canvas surface instead of copying it, so later drawing shows in the image. The added
// reference lets the pixels outlive the canvas.
std::shared_ptr<Image> CairoCanvas::liveImage() const {
  return ImageAccess::adopt(cairo_surface_reference(_impl->surface), _impl->scale);
}

// The flush brings pending drawing into memory, so ask again after drawing. The bytes belong to
// the surface, with rows stride() bytes apart, and must not be freed by the caller.
const std::uint8_t* CairoCanvas::pixelData() const {
  cairo_surface_flush(_impl->surface);
  return cairo_image_surface_get_data(_impl->surface);
}

int CairoCanvas::stride() const { return cairo_image_surface_get_stride(_impl->surface); }

std::uint64_t CairoCanvas::changeCount() const { return _impl->changes; }

// Undoes each save() still open. What was set while none was open, such as a transform or a fill
// colour, stays.
void CairoCanvas::resetState() {
  while (!_impl->stack.empty()) restore();
}

// Cairo's own stack and `stack` must grow and shrink together, or colours and transforms would
// come back from different levels.
void CairoCanvas::save() {
  cairo_save(_impl->cr);
  _impl->stack.push_back(_impl->state);
}

void CairoCanvas::restore() {
  assert(!_impl->stack.empty() && "restore() without save()");
  // Where assertions are compiled out, an unmatched call is ignored; passing it on would put the
  // Cairo context into a lasting error state.
  if (_impl->stack.empty()) return;
  cairo_restore(_impl->cr);
  _impl->state = _impl->stack.back();
  _impl->stack.pop_back();
}

void CairoCanvas::translate(double tx, double ty) { cairo_translate(_impl->cr, tx, ty); }

void CairoCanvas::scale(double sx, double sy) {
  if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) {
    // A collapsed space draws nothing; Cairo would refuse it and stop drawing for good.
    cairo_rectangle(_impl->cr, 0, 0, 0, 0);
    // The empty clip holds until the restore() that closes the enclosing save().
    cairo_clip(_impl->cr);
    return;
  }
  cairo_scale(_impl->cr, sx, sy);
}

void CairoCanvas::rotate(double radians) { cairo_rotate(_impl->cr, radians); }

void CairoCanvas::concat(const AffineTransform& t) {
  double det = t.determinant();
  // A zero determinant flattens the plane to a line or a point. Cairo needs an invertible matrix,
  // so this takes the same way out as scale().
  if (det == 0 || !std::isfinite(det) || !std::isfinite(t.tx) || !std::isfinite(t.ty)) {
    cairo_rectangle(_impl->cr, 0, 0, 0, 0);
    cairo_clip(_impl->cr);
    return;
  }
  cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
  cairo_transform(_impl->cr, &m);
}

// Takes the base scale out again, so callers see only their own transforms: a fresh canvas at
// scale 2 has 2 in its Cairo matrix and reports 1.
AffineTransform CairoCanvas::currentTransform() const {
  cairo_matrix_t m;
  cairo_get_matrix(_impl->cr, &m);
  return fromCairo(m).concat(AffineTransform::makeScale(1 / _impl->scale, 1 / _impl->scale));
}

// Clips only ever shrink, each being intersected with the one before; a larger area comes back
// through restore().
void CairoCanvas::clipToRect(const Rect& rect) {
  Rect r = rect.standardized();
  cairo_rectangle(_impl->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(_impl->cr);
}

void CairoCanvas::setFillColor(const Color& color) { _impl->state.fill = color; }

Color CairoCanvas::fillColor() const { return _impl->state.fill; }

void CairoCanvas::fillRect(const Rect& rect) {
  Rect r = rect.standardized();
  if (r.isEmpty()) return;
  // The lambda has to draw on the context it is given, which is not the canvas's own when a shadow
  // is set.
  _impl->draw(r, [&](cairo_t* c, double alpha) {
    _impl->setFill(c, alpha);
    cairo_rectangle(c, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(c);
  });
}

// Goes around Impl::draw, so neither shadow nor global alpha plays a part. Unlike clear() it
// respects the clip and the transform.
void CairoCanvas::clearRect(const Rect& rect) {
  Rect r = rect.standardized();
  cairo_t* cr = _impl->cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_fill(cr);
  cairo_restore(cr);
  ++_impl->changes;
}

void CairoCanvas::setAlpha(double alpha) {
  // Replaces the previous alpha instead of multiplying with it. NaN and infinities count as
  // opaque.
  _impl->state.alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}

double CairoCanvas::alpha() const { return _impl->state.alpha; }

void CairoCanvas::drawImageInRect(const Image* image, const Rect& rect, BlendMode, double alpha) {
  if (!image || image->pixelWidth() == 0 || image->pixelHeight() == 0) return;
  Rect r = rect.standardized();
  // Written as a negation so that a NaN alpha is turned away too.
  if (r.isEmpty() || !(alpha > 0) || _impl->state.alpha <= 0) return;
  alpha = std::min(alpha, 1.0);
  // The two alphas multiply: 0.5 for the image under a global 0.5 draws at 0.25.
  _impl->draw(r, [&](cairo_t* c, double globalAlpha) { _impl->paintImage(c, *image, r, alpha * globalAlpha); });
}

void CairoCanvas::drawImageAtPoint(const Image* image, Point point) {
  if (!image) return;
  drawImageInRect(image, Rect(point, image->size()), BlendMode::Normal, 1.0);
}

Size CairoCanvas::drawTextInRect(std::string_view utf8, const Rect& rect, const Font& font,
                                 LineBreakMode lineBreakMode, TextAlignment alignment) {
  Rect r = rect.standardized();
  bool wrap = lineBreakMode == LineBreakMode::WordWrap;  // every other mode draws as Clip,
  std::string_view shown = utf8;
  std::string truncated;  // a tail-truncated line as it is drawn
  if (lineBreakMode == LineBreakMode::TailTruncation && !utf8.empty()) {
    // The text is cut to the budget before truncation, so a very long string is not measured in
    // full.
    truncated = tailTruncated(TextBudget::prefix(utf8, TextBudget::maximumBytes(r.size, font.renderedSize(), false)),
                              r.size.width, [&](std::string_view line) { return font.sizeWithText(line).width; });
    shown = truncated;
  }
  Rect box = shown.empty() ? Rect(r.origin, Size{0, 0}) : _impl->layOut(shown, r, font, wrap, alignment);
  if (!shown.empty()) {
    if (wrap) {
      _impl->draw(box, [&](cairo_t* c, double a) { _impl->showLines(c, a, nullptr); });
    } else {
      // Only the part inside the rectangle is given as bounds, which keeps the temporary surface
      // small when a clipped line under a shadow is very long.
      Rect visible = box.intersection(r);
      if (!visible.isEmpty()) _impl->draw(visible, [&](cairo_t* c, double a) { _impl->showLines(c, a, &r); });
    }
  }
  if (hasTextObserver()) {
    AffineTransform t = currentTransform();
    // The observer gets the full text even when a shortened one was drawn, with the boxes in
    // canvas units, free of the base scale.
    reportText({std::string(utf8), t.apply(box), t.apply(r), font.name(), font.pointSize(), _impl->state.fill, false});
  }
  // A clipped line reports no more than the rectangle's width: 140 in a rectangle of 100 gives
  // 100. The height is passed on as laid out.
  return {std::min(box.size.width, r.size.width), box.size.height};
}

Size CairoCanvas::drawTextAtPoint(std::string_view utf8, Point point, const Font& font) {
  Rect box(point, Size{0, 0});
  if (!utf8.empty()) {
    // The empty rectangle serves only as the origin. There is no width or height to limit the text
    // by, so it is laid out whole, and without wrapping only its first line is kept.
    box = _impl->layOutWhole(utf8, Rect(point, Size{0, 0}), font, false, TextAlignment::Left);
    _impl->draw(box, [&](cairo_t* c, double a) { _impl->showLines(c, a, nullptr); });
  }
  if (hasTextObserver()) {
    AffineTransform t = currentTransform();
    Rect device = t.apply(box);
    // With no enclosing rectangle to report, the text's own box stands in both places.
    reportText({std::string(utf8), device, device, font.name(), font.pointSize(), _impl->state.fill, true});
  }
  return box.size;
}

// Applies to the drawings that follow until clearShadow() or a restore() to a state without it. A
// negative or non-finite blur becomes 0, which gives a sharp shadow.
void CairoCanvas::setShadow(Size offset, double blur, const Color& color) {
  auto& s = _impl->state;
  s.shadow = true;
  s.shadowOffset = offset;
  s.shadowBlur = std::isfinite(blur) ? std::max(blur, 0.0) : 0.0;
  s.shadowColor = color;
}

// Only the flag is dropped; the old offset, blur and colour are ignored until setShadow()
// overwrites them.
void CairoCanvas::clearShadow() { _impl->state.shadow = false; }

}  // namespace kit::graphics
