/*
 * Builds paths, colours and blurred coverage masks with cairo for the art generator's drawing
 * code. A shape is passed around as a callback that adds a path to whatever context it is given,
 * so the same shape can be measured, rendered into a mask and painted. On a raster canvas a shadow
 * goes through three steps: the shape is rendered into an A8 mask in device pixels, the mask is
 * box-blurred, and colour is painted through it. On a vector canvas the shape is painted directly
 * instead. The path helpers only add to the current path, and the caller then fills or strokes it.
 */
#include "Paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

namespace {

constexpr double kPi = std::numbers::pi;

// One horizontal then one vertical running-sum pass of a box of radius r over an A8 plane.
void boxBlurPass(std::vector<std::uint8_t>& px, int w, int h, int r) {
  std::vector<std::uint8_t> tmp(px.size());
  const int span = 2 * r + 1;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &px[static_cast<std::size_t>(y) * w];
    std::uint8_t* out = &tmp[static_cast<std::size_t>(y) * w];
    int sum = 0;
    for (int x = -r; x <= r; ++x) sum += row[std::clamp(x, 0, w - 1)];
    for (int x = 0; x < w; ++x) {
      out[x] = static_cast<std::uint8_t>(sum / span);
      sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
    }
  }
  for (int x = 0; x < w; ++x) {
    int sum = 0;
    // The vertical pass reads the horizontal result from tmp, so px can be overwritten as it goes.
    auto at = [&](int y) { return tmp[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + x]; };
    for (int y = -r; y <= r; ++y) sum += at(y);
    for (int y = 0; y < h; ++y) {
      px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(sum / span);
      sum += at(y + r + 1) - at(y - r);
    }
  }
}

// A blurred coverage mask of `shape`, covering only the shape's device-space box plus the blur's reach.
struct Mask {
  cairo_surface_t* surface = nullptr;
  double x = 0, y = 0;  // device position of the mask's top-left pixel
};

// Renders `shape` (filled, or stroked with `lineWidth`) in the device space of `cr`, blurred by `blur`
// points. Returns an empty mask when the shape lies outside the canvas.
Mask blurredMask(cairo_t* cr, const Canvas& canvas, const Shape& shape, bool stroke, double lineWidth,
                 double blur) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The blur is converted from points to whole pixels: 4 points at scale 2 give 4.64, rounded to
  // 5. A result of 0 skips the blurring below.
  const int radius = static_cast<int>(std::lround(blur * canvas.scale * 0.58));

  // Find the shape's box in device space.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* sc = cairo_create(scratch);
  cairo_set_matrix(sc, &m);
  shape(sc);
  double x1, y1, x2, y2;
  if (stroke) {
    cairo_set_line_width(sc, lineWidth);
    cairo_stroke_extents(sc, &x1, &y1, &x2, &y2);
  } else {
    cairo_fill_extents(sc, &x1, &y1, &x2, &y2);
  }
  // Cairo reports extents in user space, so all four corners are converted and their bounds taken.
  // Under a rotation, two corners would not be enough.
  double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
  double dx0 = 1e9, dy0 = 1e9, dx1 = -1e9, dy1 = -1e9;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(sc, &xs[i], &ys[i]);
    dx0 = std::min(dx0, xs[i]);
    dy0 = std::min(dy0, ys[i]);
    dx1 = std::max(dx1, xs[i]);
    dy1 = std::max(dy1, ys[i]);
  }
  cairo_destroy(sc);
  cairo_surface_destroy(scratch);

  // Each of the three blur passes spreads coverage by `radius` pixels, so the mask needs three
  // times that on each side; a radius of 5 gives a pad of 17.
  const int pad = 3 * radius + 2;
  const int maxW = static_cast<int>(std::ceil(canvas.width * canvas.scale));
  const int maxH = static_cast<int>(std::ceil(canvas.height * canvas.scale));
  const int ox = std::max(0, static_cast<int>(std::floor(dx0)) - pad);
  const int oy = std::max(0, static_cast<int>(std::floor(dy0)) - pad);
  const int ex = std::min(maxW, static_cast<int>(std::ceil(dx1)) + pad);
  const int ey = std::min(maxH, static_cast<int>(std::ceil(dy1)) + pad);
  Mask result;
  // Checked before w and h are used, as the blur needs at least one pixel each way.
  if (ex <= ox || ey <= oy) return result;
  const int w = ex - ox, h = ey - oy;

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* mc = cairo_create(mask);
  cairo_matrix_t shifted;
  cairo_matrix_init_translate(&shifted, -ox, -oy);
  // Applies m first and the shift second, so the shift is in device pixels and the box's corner
  // (ox, oy) lands on the mask's pixel (0, 0).
  cairo_matrix_multiply(&shifted, &m, &shifted);
  cairo_set_matrix(mc, &shifted);
  cairo_set_source_rgba(mc, 0, 0, 0, 1);
  shape(mc);
  if (stroke) {
    cairo_set_line_width(mc, lineWidth);
    cairo_set_line_cap(mc, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(mc);
  } else {
    cairo_fill(mc);
  }
  cairo_destroy(mc);
  // Cairo must finish its drawing before the pixels are touched directly, and must be told of the
  // change afterwards by the mark_dirty call.
  cairo_surface_flush(mask);

  if (radius > 0) {
    const int stride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    // Cairo's rows may be padded to a longer stride, while the blur expects rows of exactly w
    // bytes, hence the copy out and back.
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) std::copy_n(data + y * stride, w, &plane[static_cast<std::size_t>(y) * w]);
    for (int pass = 0; pass < 3; ++pass) boxBlurPass(plane, w, h, radius);
    for (int y = 0; y < h; ++y) std::copy_n(&plane[static_cast<std::size_t>(y) * w], w, data + y * stride);
    cairo_surface_mark_dirty(mask);
  }
  result.surface = mask;
  result.x = ox;
  result.y = oy;
  return result;
}

// Takes over the mask's surface and destroys it, so a mask can be painted only once. An empty mask
// paints nothing.
void paintMask(cairo_t* cr, const Mask& mask, const Rgba& color, double dx, double dy) {
  if (mask.surface == nullptr) return;
  // The offset must be converted while the caller's matrix is still set: 2 points at scale 3
  // become 6 pixels. The identity matrix then puts mask pixels one to one on device pixels.
  cairo_user_to_device_distance(cr, &dx, &dy);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  setColor(cr, color);
  cairo_mask_surface(cr, mask.surface, mask.x + dx, mask.y + dy);
  cairo_restore(cr);
  cairo_surface_destroy(mask.surface);
}

}  // namespace

void setColor(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void addStop(cairo_pattern_t* p, double offset, const Rgba& c) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, c.a);
}

std::uint64_t Rng::next() {
  // The state moves by a fixed odd step and unsigned overflow wraps, so all 2^64 states are
  // visited before one repeats.
  std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Rng::uniform(double lo, double hi) {
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. A draw of 2^63
  // gives 0.5, so the range 2.2 to 4.2 yields 3.2.
  return lo + (hi - lo) * static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

// n must be positive, since zero would divide by zero.
int Rng::below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius above half the shorter side would make the corners overlap: 40 by 10 with r = 8 is
  // drawn with 5. The straight sides come from cairo_arc, which joins each arc to the previous
  // point.
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void capsule(cairo_t* cr, double x, double y, double w, double h) { roundedRect(cr, x, y, w, h, h / 2); }

void star(cairo_t* cr, double cx, double cy, int points, double outer, double inner, double rotation) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < 2 * points; ++i) {
    // Tips and valleys alternate half a tip's spacing apart, 36 degrees for five points. Y grows
    // downwards, so -pi/2 points up.
    const double a = -kPi / 2 + rotation + i * kPi / points;
    const double r = (i % 2 == 0) ? outer : inner;
    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  // Restoring the matrix keeps the path but drops the scaling, so a later stroke has an even
  // width. Neither radius may be zero, because cairo rejects a matrix that can't be inverted.
  cairo_restore(cr);
}

void softShadow(cairo_t* cr, const Canvas& canvas, const Shape& shape, double blur, const Rgba& color,
                double dx, double dy) {
  if (canvas.vector) {
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    shape(cr);
    setColor(cr, color.withAlpha(color.a * 0.6));
    cairo_fill(cr);
    cairo_restore(cr);
    return;
  }
  paintMask(cr, blurredMask(cr, canvas, shape, false, 0, blur), color, dx, dy);
}

void softStroke(cairo_t* cr, const Canvas& canvas, const Shape& shape, double lineWidth, double blur,
                const Rgba& color) {
  if (canvas.vector) {
    cairo_save(cr);
    shape(cr);
    setColor(cr, color.withAlpha(color.a * 0.6));
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
    return;
  }
  paintMask(cr, blurredMask(cr, canvas, shape, true, lineWidth, blur), color, 0, 0);
}

void drawLettering(cairo_t* cr, const Canvas& canvas, const Lettering& l, double cx, double cy,
                   double shadowBlur, const Rgba& shadow, double shadowDy) {
  // Selects the font on every call because softShadow may run it on a fresh context. The ink box's
  // bearing is subtracted: with cx = 100, bearing 2 and width 40 the pen starts at 78 and the ink
  // spans 80 to 120.
  auto path = [&](cairo_t* c) {
    cairo_select_font_face(c, l.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           l.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(c, l.size);
    cairo_text_extents_t e;
    cairo_text_extents(c, l.text.c_str(), &e);
    cairo_move_to(c, cx - e.x_bearing - e.width / 2, cy - e.y_bearing - e.height / 2);
    cairo_text_path(c, l.text.c_str());
  };
  if (shadow.a > 0) {
    softShadow(
        cr, canvas,
        [&](cairo_t* c) {
          path(c);
          if (l.outlineWidth > 0) {
            cairo_set_line_width(c, l.outlineWidth);
            cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(c);
          }
        },
        shadowBlur, shadow, 0, shadowDy);
  }
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  // The outline is stroked first and the fill covers its inner half, so a width of 4 shows about 2
  // points outside the letters.
  if (l.outlineWidth > 0 && l.outline.a > 0) {
    setColor(cr, l.outline);
    cairo_set_line_width(cr, l.outlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  setColor(cr, l.fill);
  cairo_fill(cr);
  cairo_restore(cr);
}

void confetti(cairo_t* cr, Rng& rng, double x, double y, double w, double h, int count,
              const std::vector<Keepout>& keepouts) {
  static const Rgba kColors[] = {{0.96, 0.33, 0.38, 1}, {1.0, 0.78, 0.18, 1}, {0.30, 0.75, 0.45, 1},
                                 {0.28, 0.56, 0.92, 1}, {0.72, 0.40, 0.88, 1}, {1.0, 0.55, 0.20, 1}};
  for (int i = 0; i < count; ++i) {
    // All six random draws come before the keepout test, so moving a keepout doesn't change the
    // other pieces. Reordering the draws changes the picture.
    const double px = rng.uniform(x, x + w);
    const double py = rng.uniform(y, y + h);
    const Rgba c = kColors[rng.below(6)];
    const double angle = rng.uniform(0, kPi);
    const int kind = rng.below(3);
    const double size = rng.uniform(2.2, 4.2);
    bool blocked = false;
    for (const Keepout& k : keepouts) blocked = blocked || std::hypot(px - k.cx, py - k.cy) < k.r;
    // A blocked piece isn't replaced, so fewer than `count` may appear. Only the centre is tested,
    // so an edge can reach into a circle.
    if (blocked) continue;
    cairo_save(cr);
    cairo_translate(cr, px, py);
    cairo_rotate(cr, angle);
    setColor(cr, c);
    if (kind == 0) {
      cairo_rectangle(cr, -size, -size * 0.35, 2 * size, size * 0.7);
    } else if (kind == 1) {
      cairo_arc(cr, 0, 0, size * 0.55, 0, 2 * kPi);
    } else {
      // A little curled streamer.
      cairo_move_to(cr, -size * 1.4, 0);
      cairo_curve_to(cr, -size * 0.5, -size, size * 0.5, size, size * 1.4, 0);
      cairo_set_line_width(cr, 1.3);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
      cairo_restore(cr);
      // This piece has already been restored; falling through would pop a state the caller saved.
      continue;
    }
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

void proRosette(cairo_t* cr, const Canvas& canvas, double cx, double cy, double outer) {
  // The disc's radius needs `outer` above 6.5. For 20 the valleys lie at 17, the disc at 13.5 and
  // the lettering is size 9.5.
  const double inner = outer - 3, disc = outer - 6.5;
  softShadow(cr, canvas, [&](cairo_t* c) { star(c, cx, cy + 1, 14, outer, inner); }, 1.5,
             kShade.withAlpha(0.45));
  cairo_pattern_t* rp = cairo_pattern_create_radial(cx - 5, cy - 6, 2, cx, cy, outer);
  addStop(rp, 0, kGoldLight);
  addStop(rp, 1, kGold);
  star(cr, cx, cy, 14, outer, inner);
  cairo_set_source(cr, rp);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(rp);
  setColor(cr, kGoldDark);
  cairo_set_line_width(cr, 1);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, disc, 0, 2 * std::numbers::pi);
  setColor(cr, kProRed);
  cairo_fill_preserve(cr);
  setColor(cr, kWhite.withAlpha(0.9));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Lettering pro;
  pro.text = "PRO";
  pro.size = 9 + (outer - 19) * 0.5;
  drawLettering(cr, canvas, pro, cx, cy);
}

}  // namespace art
