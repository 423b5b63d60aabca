// The sheet itself: whole domes, five crumpled popped bubbles, the 2X and 5X badges and the GO banner.
#include "Art.h"

#include <array>
#include <cmath>
#include <numbers>

namespace art {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr Rgba kFilm{0.90, 0.95, 1.0, 1};     // the plastic's own faint tint

void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

// The heat-sealed ring where every dome meets the flat film; popped bubbles keep it.
void sealRing(cairo_t* cr, double cx, double cy, double r, double k) {
  cairo_save(cr);
  circle(cr, cx, cy, r + 1.1 * k);
  setColor(cr, kWhite.withAlpha(0.17));
  cairo_set_line_width(cr, 1.5 * k);
  cairo_stroke(cr);
  circle(cr, cx, cy, r + 2.0 * k);
  setColor(cr, kShade.withAlpha(0.10));
  cairo_set_line_width(cr, 0.6 * k);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// How one popped bubble has crumpled.
struct Crumple {
  std::uint64_t seed;
  double size;          // radius of the collapsed film, relative to the dome
  double stretch;       // the outline's aspect (1 = round)
  double tilt;          // direction of the stretch, radians
  double irregularity;  // how far the outline strays from its ellipse
  double dentAngle;     // where the rim is pushed in
  double dentDepth;     // how far, relative to the radius (0 = no dent)
  int creases;          // long creases across the film
  bool tear;            // a split in the film
  bool fold;            // one hard fold across the bubble
  double foldAngle;
};

constexpr std::array<Crumple, 5> kCrumples{{
    {11, 0.92, 1.00, 0.0, 0.06, 0.0, 0.00, 4, false, false, 0.0},    // softly sunk, a few creases
    {23, 0.88, 1.12, 0.6, 0.08, 2.4, 0.16, 5, true, false, 0.0},     // split open, dented on one side
    {37, 0.90, 1.18, -0.3, 0.05, 0.0, 0.00, 3, false, true, 0.45},   // folded over once
    {41, 0.84, 1.05, 1.2, 0.15, 5.2, 0.10, 7, false, false, 0.0},    // puckered all round
    {53, 0.76, 1.22, 2.0, 0.11, 0.9, 0.20, 5, true, true, -1.0},     // shrivelled, folded and split
}};

}  // namespace

void drawWholeBubble(cairo_t* cr, const Canvas& canvas, double cx, double cy, double r) {
  const double k = r / 25.5;
  cairo_save(cr);

  // Shadow the dome throws on the film behind it, kept outside the dome itself.
  cairo_save(cr);
  cairo_rectangle(cr, cx - 2 * r, cy - 2 * r, 4 * r, 4 * r);
  circle(cr, cx, cy, r - 0.3 * k);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  softShadow(cr, canvas, [&](cairo_t* c) { circle(c, cx + 1.3 * k, cy + 2.3 * k, r); }, 2.4 * k,
             kShade.withAlpha(0.42));
  cairo_restore(cr);

  sealRing(cr, cx, cy, r, k);

  // The dome: clear plastic, lighter towards the light (top left), with a darker refracting edge.
  cairo_pattern_t* body = cairo_pattern_create_radial(cx - 0.32 * r, cy - 0.36 * r, 0, cx, cy, r);
  addStop(body, 0.00, kWhite.withAlpha(0.46));
  addStop(body, 0.42, kFilm.withAlpha(0.22));
  addStop(body, 0.78, kFilm.withAlpha(0.10));
  addStop(body, 0.92, kShade.withAlpha(0.05));
  addStop(body, 1.00, kShade.withAlpha(0.24));
  circle(cr, cx, cy, r);
  cairo_set_source(cr, body);
  cairo_fill(cr);
  cairo_pattern_destroy(body);

  // Light gathered by the dome on the far side: a soft bright crescent low on the right.
  auto caustic = [&](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, cx, cy, r - 3.6 * k, 0.10 * kPi, 0.72 * kPi);
  };
  softStroke(cr, canvas, caustic, 3.2 * k, 1.8 * k, kWhite.withAlpha(0.55));
  auto causticLine = [&](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, cx, cy, r - 2.2 * k, 0.18 * kPi, 0.58 * kPi);
  };
  softStroke(cr, canvas, causticLine, 1.1 * k, 0.4 * k, kWhite.withAlpha(0.55));

  // The rim: a fine dark line, lit along the top left.
  circle(cr, cx, cy, r);
  setColor(cr, kShade.withAlpha(0.38));
  cairo_set_line_width(cr, 1.0 * k);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r - 1.0 * k, 0.95 * kPi, 1.62 * kPi);
  setColor(cr, kWhite.withAlpha(0.6));
  cairo_set_line_width(cr, 1.0 * k);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);

  // The window reflection: a soft glow and a crisp core, top left; a small glint bottom right.
  softShadow(cr, canvas, [&](cairo_t* c) { ellipse(c, cx - 0.34 * r, cy - 0.40 * r, 0.34 * r, 0.19 * r, -0.62); },
             1.6 * k, kWhite.withAlpha(0.75));
  ellipse(cr, cx - 0.37 * r, cy - 0.44 * r, 0.19 * r, 0.085 * r, -0.62);
  setColor(cr, kWhite.withAlpha(0.92));
  cairo_fill(cr);
  softShadow(cr, canvas, [&](cairo_t* c) { circle(c, cx + 0.40 * r, cy + 0.36 * r, 0.07 * r); }, 0.6 * k,
             kWhite.withAlpha(0.8));

  cairo_restore(cr);
}

void drawPoppedBubble(cairo_t* cr, const Canvas& canvas, double cx, double cy, double r, int variant) {
  const Crumple& s = kCrumples[static_cast<std::size_t>((variant - 1) % 5)];
  Rng rng(s.seed);
  const double k = r / 25.5;
  const double R = r * s.size;

  // The collapsed film's outline: a wobbly, stretched circle, pushed in at the dent.
  constexpr int kPoints = 56;
  std::array<double, 7> amp{}, phase{};
  for (int h = 2; h < 7; ++h) {
    amp[h] = s.irregularity * rng.uniform(0.4, 1.0) * 2.0 / h;
    phase[h] = rng.uniform(0, 2 * kPi);
  }
  std::array<double, kPoints> px{}, py{};
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * kPi * i / kPoints;
    double f = 1.0;
    for (int h = 2; h < 7; ++h) f += amp[h] * std::cos(h * a + phase[h]);
    f += rng.uniform(-0.3, 0.3) * s.irregularity;
    const double d = std::remainder(a - s.dentAngle, 2 * kPi);
    f -= s.dentDepth * std::exp(-d * d / 0.18);
    // Stretch along the tilt, keeping the area about the same.
    const double ex = std::cos(a) * std::sqrt(s.stretch), ey = std::sin(a) / std::sqrt(s.stretch);
    const double rx = ex * std::cos(s.tilt) - ey * std::sin(s.tilt);
    const double ry = ex * std::sin(s.tilt) + ey * std::cos(s.tilt);
    px[i] = cx + R * f * rx;
    py[i] = cy + R * f * ry;
  }
  auto outline = [&](cairo_t* c) {
    cairo_new_sub_path(c);
    for (int i = 0; i < kPoints; ++i) {
      const int j = (i + 1) % kPoints, n = (i + 2) % kPoints;
      const double mx = (px[i] + px[j]) / 2, my = (py[i] + py[j]) / 2;
      if (i == 0) cairo_move_to(c, mx, my);
      cairo_curve_to(c, px[j], py[j], px[j], py[j], (px[j] + px[n]) / 2, (py[j] + py[n]) / 2);
    }
    cairo_close_path(c);
  };

  cairo_save(cr);
  sealRing(cr, cx, cy, r, k);

  // The flattened film lies close to the backing: only a faint, tight shadow.
  softShadow(cr, canvas, outline, 1.2 * k, kShade.withAlpha(0.30), 0.5 * k, 0.9 * k);
  outline(cr);
  setColor(cr, kFilm.withAlpha(0.15));
  cairo_fill(cr);

  // Everything on the film is drawn into a group that is then filled through the outline: the same as
  // clipping to it, but one clip for the lot (an SVG surface would otherwise repeat the clip per shape).
  cairo_push_group(cr);

  // Sunk in: the wall nearest the light is in shade, the far wall catches it (a dome turned inside out).
  cairo_pattern_t* dent = cairo_pattern_create_linear(cx - 0.7 * r, cy - 0.8 * r, cx + 0.6 * r, cy + 0.75 * r);
  addStop(dent, 0.0, kShade.withAlpha(0.20));
  addStop(dent, 0.45, kShade.withAlpha(0.02));
  addStop(dent, 0.85, kWhite.withAlpha(0.16));
  addStop(dent, 1.0, kWhite.withAlpha(0.05));
  cairo_set_source(cr, dent);
  cairo_paint(cr);
  cairo_pattern_destroy(dent);

  // Crumpled plastic: a jittered mesh of small flat triangles, each tipped a little its own way.
  const double g = (canvas.vector ? 8.0 : 5.2) * k;  // coarser on a vector canvas: fewer paths
  const int n = static_cast<int>(std::ceil(2 * r / g)) + 2;
  std::vector<double> mx(static_cast<std::size_t>(n * n)), my(mx.size()), tilt(mx.size());
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const std::size_t id = static_cast<std::size_t>(j * n + i);
      mx[id] = cx - r - g + i * g + rng.uniform(-0.42, 0.42) * g;
      my[id] = cy - r - g + j * g + rng.uniform(-0.42, 0.42) * g;
      tilt[id] = rng.uniform(-1, 1);
    }
  }
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      const std::size_t a = static_cast<std::size_t>(j * n + i), b = a + 1, c = a + n, d = c + 1;
      const bool flip = rng.below(2) == 0;
      const std::array<std::array<std::size_t, 3>, 2> tris =
          flip ? std::array<std::array<std::size_t, 3>, 2>{{{a, b, d}, {a, d, c}}}
               : std::array<std::array<std::size_t, 3>, 2>{{{a, b, c}, {b, d, c}}};
      for (const auto& t : tris) {
        const double lit = (tilt[t[0]] + tilt[t[1]] + tilt[t[2]]) / 3 * 1.6 + rng.uniform(-0.35, 0.35);
        cairo_move_to(cr, mx[t[0]], my[t[0]]);
        cairo_line_to(cr, mx[t[1]], my[t[1]]);
        cairo_line_to(cr, mx[t[2]], my[t[2]]);
        cairo_close_path(cr);
        if (lit > 0) {
          setColor(cr, kWhite.withAlpha(0.21 * std::min(lit, 1.0)));
        } else {
          setColor(cr, kShade.withAlpha(0.16 * std::min(-lit, 1.0)));
        }
        cairo_fill(cr);
      }
    }
  }

  // One hard fold: the far side sits in the fold's shadow, with a bright ridge along the fold.
  if (s.fold) {
    const double ca = std::cos(s.foldAngle), sa = std::sin(s.foldAngle);
    const double ox = cx + 0.08 * r, oy = cy + 0.05 * r;
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    cairo_rotate(cr, s.foldAngle);
    cairo_pattern_t* side = cairo_pattern_create_linear(0, 0, 0, 1.2 * r);
    addStop(side, 0.0, kShade.withAlpha(0.22));
    addStop(side, 1.0, kShade.withAlpha(0.04));
    cairo_rectangle(cr, -2 * r, 0, 4 * r, 2 * r);
    cairo_set_source(cr, side);
    cairo_fill(cr);
    cairo_pattern_destroy(side);
    cairo_restore(cr);
    auto ridge = [&](cairo_t* c) {
      cairo_move_to(c, ox - ca * 1.2 * r, oy - sa * 1.2 * r);
      cairo_curve_to(c, ox - ca * 0.4 * r - sa * 1.5 * k, oy - sa * 0.4 * r + ca * 3.0 * k,
                     ox + ca * 0.4 * r + sa * 1.0 * k, oy + sa * 0.4 * r - ca * 1.0 * k, ox + ca * 1.2 * r,
                     oy + sa * 1.2 * r);
    };
    softStroke(cr, canvas, ridge, 2.6 * k, 1.3 * k, kWhite.withAlpha(0.30));
    ridge(cr);
    setColor(cr, kWhite.withAlpha(0.42));
    cairo_set_line_width(cr, 0.7 * k);
    cairo_stroke(cr);
  }

  // Long creases wandering across the film: a shadowed groove with a lit lip beside it.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int c = 0; c < s.creases; ++c) {
    const int from = rng.below(kPoints);
    double x = px[from], y = py[from];
    double heading = std::atan2(cy - y, cx - x) + rng.uniform(-0.7, 0.7);
    const int steps = 3 + rng.below(3);
    std::vector<std::pair<double, double>> pts{{x, y}};
    for (int st = 0; st < steps; ++st) {
      const double len = rng.uniform(3.5, 7.5) * k;
      heading += rng.uniform(-0.6, 0.6);
      x += std::cos(heading) * len;
      y += std::sin(heading) * len;
      pts.emplace_back(x, y);
    }
    const double nx = -std::sin(heading) * 0.7 * k, ny = std::cos(heading) * 0.7 * k;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const double ox = pass == 0 ? nx : 0, oy = pass == 0 ? ny : 0;
        if (i == 0) {
          cairo_move_to(cr, pts[i].first + ox, pts[i].second + oy);
        } else {
          cairo_line_to(cr, pts[i].first + ox, pts[i].second + oy);
        }
      }
      setColor(cr, pass == 0 ? kShade.withAlpha(0.24) : kWhite.withAlpha(0.36));
      cairo_set_line_width(cr, (pass == 0 ? 0.9 : 0.6) * k);
      cairo_stroke(cr);
    }
  }

  // A split in the film, its torn lips catching the light.
  if (s.tear) {
    const double a = rng.uniform(0, 2 * kPi);
    std::array<double, 5> tx{}, ty{};
    for (int i = 0; i < 5; ++i) {
      const double t = -0.35 + 0.17 * i;
      const double wob = rng.uniform(-1.2, 1.2) * k;
      tx[i] = cx + std::cos(a) * R * t - std::sin(a) * wob;
      ty[i] = cy + std::sin(a) * R * t + std::cos(a) * wob;
    }
    auto slit = [&](cairo_t* c) {
      cairo_move_to(c, tx[0], ty[0]);
      for (int i = 1; i < 5; ++i) cairo_line_to(c, tx[i], ty[i]);
    };
    slit(cr);
    setColor(cr, kShade.withAlpha(0.55));
    cairo_set_line_width(cr, 2.0 * k);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, -0.8 * k, -0.8 * k);
    slit(cr);
    setColor(cr, kWhite.withAlpha(0.65));
    cairo_set_line_width(cr, 0.6 * k);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  cairo_pop_group_to_source(cr);
  outline(cr);
  cairo_fill(cr);

  // The rim of the crumpled film stands up a little: lit outside, shaded just inside.
  cairo_save(cr);
  outline(cr);
  cairo_clip(cr);
  softStroke(cr, canvas, outline, 2.0 * k, 1.0 * k, kShade.withAlpha(0.25));
  cairo_restore(cr);
  outline(cr);
  setColor(cr, kWhite.withAlpha(0.40));
  cairo_set_line_width(cr, 0.9 * k);
  cairo_stroke(cr);

  // A few glints on the crinkles.
  for (int i = 0; i < 4; ++i) {
    const int p = rng.below(kPoints);
    const double t = rng.uniform(0.2, 0.8);
    const double gx = cx + (px[p] - cx) * t, gy = cy + (py[p] - cy) * t;
    softShadow(cr, canvas, [&](cairo_t* c) { circle(c, gx, gy, 0.8 * k); }, 0.5 * k, kWhite.withAlpha(0.7));
  }
  cairo_restore(cr);
}

namespace {

void drawBadge(cairo_t* cr, const Canvas& canvas, int multiplier) {
  const bool five = multiplier == 5;
  const Rgba outerLight = five ? Rgba{1.0, 0.55, 0.72, 1} : Rgba{1.0, 0.90, 0.40, 1};
  const Rgba outerDark = five ? Rgba{0.86, 0.12, 0.42, 1} : Rgba{0.98, 0.60, 0.08, 1};
  const Rgba innerLight = five ? Rgba{0.80, 0.20, 0.62, 1} : Rgba{0.98, 0.52, 0.06, 1};
  const Rgba innerDark = five ? Rgba{0.42, 0.05, 0.42, 1} : Rgba{0.80, 0.30, 0.00, 1};
  const Rgba ink = five ? Rgba{0.30, 0.02, 0.28, 1} : Rgba{0.50, 0.20, 0.00, 1};
  const double c = 29;
  const int tips = five ? 18 : 14;
  const double rot = five ? 0.0 : kPi / 14;

  softShadow(cr, canvas, [&](cairo_t* ctx) { star(ctx, c, c + 1.2, tips, 27.2, 23.0, rot); }, 1.8,
             kShade.withAlpha(0.5));
  cairo_pattern_t* burst = cairo_pattern_create_radial(c - 6, c - 8, 2, c, c, 28);
  addStop(burst, 0, outerLight);
  addStop(burst, 1, outerDark);
  star(cr, c, c, tips, 27.0, 23.0, rot);
  cairo_set_source(cr, burst);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(burst);
  setColor(cr, kWhite.withAlpha(0.9));
  cairo_set_line_width(cr, 1.3);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);

  cairo_pattern_t* disc = cairo_pattern_create_linear(0, c - 19, 0, c + 19);
  addStop(disc, 0, innerLight);
  addStop(disc, 1, innerDark);
  cairo_new_sub_path(cr);
  cairo_arc(cr, c, c, 19.0, 0, 2 * kPi);
  cairo_set_source(cr, disc);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(disc);
  setColor(cr, kWhite.withAlpha(0.85));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);

  // Gloss over the upper half of the disc.
  cairo_save(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, c, c, 18.0, 0, 2 * kPi);
  cairo_clip(cr);
  cairo_pattern_t* gloss = cairo_pattern_create_linear(0, c - 18, 0, c);
  addStop(gloss, 0, kWhite.withAlpha(0.55));
  addStop(gloss, 1, kWhite.withAlpha(0.0));
  ellipse(cr, c, c - 9, 20, 10.5);
  cairo_set_source(cr, gloss);
  cairo_fill(cr);
  cairo_pattern_destroy(gloss);
  cairo_restore(cr);

  // Built whole: GCC 12 at -O3 takes assigning into a default-made string for a use of garbage.
  Lettering l{.text = std::string(five ? "5X" : "2X")};
  l.size = 20;
  l.fill = kWhite;
  l.outline = ink;
  l.outlineWidth = 3.0;
  drawLettering(cr, canvas, l, c, c + 0.5, 1.5, kShade.withAlpha(0.6), 1.2);
}

void drawGoBanner(cairo_t* cr, const Canvas& canvas) {
  const double cx = 100, cy = 60;
  auto burst = [&](cairo_t* c) {
    cairo_save(c);
    cairo_translate(c, cx, cy);
    cairo_scale(c, 1.0, 0.58);
    star(c, 0, 0, 22, 92, 78, 0.05);
    cairo_restore(c);
  };
  cairo_save(cr);
  cairo_translate(cr, 0, 2);
  softShadow(cr, canvas, burst, 3.0, kShade.withAlpha(0.5));
  cairo_restore(cr);

  cairo_pattern_t* fill = cairo_pattern_create_radial(cx - 25, cy - 22, 5, cx, cy, 95);
  addStop(fill, 0.0, {1.0, 0.97, 0.62, 1});
  addStop(fill, 0.55, {1.0, 0.82, 0.24, 1});
  addStop(fill, 1.0, {0.98, 0.55, 0.10, 1});
  burst(cr);
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  setColor(cr, {0.85, 0.38, 0.02, 1});
  cairo_set_line_width(cr, 4.0);
  cairo_stroke_preserve(cr);
  setColor(cr, kWhite);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke(cr);

  // Radiating streaks inside the burst.
  cairo_save(cr);
  burst(cr);
  cairo_clip(cr);
  for (int i = 0; i < 16; ++i) {
    const double a = i * kPi / 8 + 0.1;
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + 120 * std::cos(a - 0.07), cy + 70 * std::sin(a - 0.07));
    cairo_line_to(cr, cx + 120 * std::cos(a + 0.07), cy + 70 * std::sin(a + 0.07));
    cairo_close_path(cr);
  }
  setColor(cr, kWhite.withAlpha(0.22));
  cairo_fill(cr);
  cairo_restore(cr);

  Lettering go;
  go.text = "GO!";
  go.size = 58;
  go.fill = {0.13, 0.60, 0.20, 1};
  go.outline = kWhite;
  go.outlineWidth = 7;
  drawLettering(cr, canvas, go, cx + 1, cy + 1, 2.5, {0.45, 0.18, 0.0, 0.65}, 2.5);
  // A lighter upper half on the letters, as if lit from above.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, 200, cy - 2);
  cairo_clip(cr);
  Lettering top = go;
  top.fill = {0.35, 0.80, 0.35, 1};
  top.outline = {0, 0, 0, 0};
  top.outlineWidth = 0;
  drawLettering(cr, canvas, top, cx + 1, cy + 1);
  cairo_restore(cr);

  // Sparkles.
  const std::array<std::array<double, 3>, 4> sparkles{{{22, 30, 7}, {178, 28, 6}, {170, 95, 8}, {30, 92, 5}}};
  for (const auto& s : sparkles) {
    star(cr, s[0], s[1], 4, s[2], s[2] * 0.25);
    setColor(cr, kWhite.withAlpha(0.95));
    cairo_fill(cr);
  }
}

}  // namespace

std::vector<Art> bubbleArt() {
  std::vector<Art> out;
  out.push_back({"Unpopped", 58, 58, [](cairo_t* cr, const Canvas& c) { drawWholeBubble(cr, c, 29, 29, 25.5); }});
  // Popped bubbles are drawn into the bubble's square inset by one point, so their centre is (28, 28).
  for (int i = 1; i <= 5; ++i) {
    out.push_back({"Popped_" + std::to_string(i), 56, 56,
                   [i](cairo_t* cr, const Canvas& c) { drawPoppedBubble(cr, c, 28, 28, 25.5, i); }});
  }
  out.push_back({"2X", 58, 58, [](cairo_t* cr, const Canvas& c) { drawBadge(cr, c, 2); }});
  out.push_back({"5X", 58, 58, [](cairo_t* cr, const Canvas& c) { drawBadge(cr, c, 5); }});
  out.push_back({"GO", 200, 120, drawGoBanner});
  return out;
}

}  // namespace art
