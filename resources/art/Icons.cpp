// The board's two icon buttons, the award picture behind a shared score, and the application icon.
#include "Art.h"

#include <array>
#include <cmath>
#include <numbers>

namespace art {

namespace {

constexpr double kPi = std::numbers::pi;

// A glossy round button face, as both icon buttons on the board's dark top band use.
void roundButton(cairo_t* cr, const Canvas& canvas, double cx, double cy, double r, const Rgba& light,
                 const Rgba& dark) {
  softShadow(cr, canvas, [&](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, cx, cy + 1.2, r, 0, 2 * kPi);
  }, 1.6, {0, 0, 0, 0.6});
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
  addStop(p, 0, light);
  addStop(p, 1, dark);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setColor(cr, kWhite.withAlpha(0.85));
  cairo_set_line_width(cr, 1.4);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r - 1, 0, 2 * kPi);
  cairo_clip(cr);
  cairo_pattern_t* gloss = cairo_pattern_create_linear(0, cy - r, 0, cy);
  addStop(gloss, 0, kWhite.withAlpha(0.45));
  addStop(gloss, 1, kWhite.withAlpha(0.05));
  ellipse(cr, cx, cy - r * 0.45, r * 0.95, r * 0.6);
  cairo_set_source(cr, gloss);
  cairo_fill(cr);
  cairo_pattern_destroy(gloss);
  cairo_restore(cr);
}

void glyphShadowed(cairo_t* cr, const Canvas& canvas, const Shape& glyph, double width, bool fill) {
  if (fill) {
    softShadow(cr, canvas, glyph, 1.0, {0, 0, 0, 0.45}, 0, 0.8);
  } else {
    cairo_save(cr);
    cairo_translate(cr, 0, 0.8);
    softStroke(cr, canvas, glyph, width, 1.0, {0, 0, 0, 0.45});
    cairo_restore(cr);
  }
  glyph(cr);
  setColor(cr, kWhite);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (fill) {
    cairo_fill(cr);
  } else {
    cairo_stroke(cr);
  }
}

// Share: an arrow rising out of an open tray. The button's frame starts 3 points above the board's top,
// so the face sits low in the image.
void drawShareIcon(cairo_t* cr, const Canvas& canvas) {
  const double cx = 23, cy = 24.5, r = 15.5;
  roundButton(cr, canvas, cx, cy, r, {0.30, 0.78, 0.86, 1}, {0.06, 0.44, 0.58, 1});
  glyphShadowed(cr, canvas, [&](cairo_t* c) {
    cairo_move_to(c, cx - 5.5, cy - 2.5);
    cairo_line_to(c, cx - 7.5, cy - 2.5);
    cairo_line_to(c, cx - 7.5, cy + 8);
    cairo_line_to(c, cx + 7.5, cy + 8);
    cairo_line_to(c, cx + 7.5, cy - 2.5);
    cairo_line_to(c, cx + 5.5, cy - 2.5);
    cairo_move_to(c, cx, cy + 3);
    cairo_line_to(c, cx, cy - 10);
  }, 2.2, false);
  glyphShadowed(cr, canvas, [&](cairo_t* c) {
    cairo_move_to(c, cx, cy - 12.5);
    cairo_line_to(c, cx + 5.2, cy - 6.5);
    cairo_line_to(c, cx - 5.2, cy - 6.5);
    cairo_close_path(c);
  }, 1.0, true);
}

// Leaderboard: a trophy on a podium.
void drawLeaderboardIcon(cairo_t* cr, const Canvas& canvas) {
  const double cx = 19, cy = 19, r = 16;
  roundButton(cr, canvas, cx, cy, r, {1.0, 0.80, 0.30, 1}, {0.85, 0.45, 0.05, 1});
  glyphShadowed(cr, canvas, [&](cairo_t* c) {
    // Cup.
    cairo_move_to(c, cx - 6, cy - 9);
    cairo_line_to(c, cx + 6, cy - 9);
    cairo_curve_to(c, cx + 6, cy - 2, cx + 4, cy + 1, cx + 1.2, cy + 1.8);
    cairo_line_to(c, cx + 1.2, cy + 4);
    cairo_line_to(c, cx + 4, cy + 5.5);
    cairo_line_to(c, cx - 4, cy + 5.5);
    cairo_line_to(c, cx - 1.2, cy + 4);
    cairo_line_to(c, cx - 1.2, cy + 1.8);
    cairo_curve_to(c, cx - 4, cy + 1, cx - 6, cy - 2, cx - 6, cy - 9);
    cairo_close_path(c);
    // Podium of three steps.
    cairo_rectangle(c, cx - 4, cy + 6.5, 8, 5.5);
    cairo_rectangle(c, cx - 11, cy + 8.5, 6.3, 3.5);
    cairo_rectangle(c, cx + 4.7, cy + 9.5, 6.3, 2.5);
  }, 1.0, true);
  glyphShadowed(cr, canvas, [&](cairo_t* c) {
    for (int side : {-1, 1}) {
      cairo_new_sub_path(c);
      cairo_move_to(c, cx + side * 5.5, cy - 7.5);
      cairo_curve_to(c, cx + side * 10.5, cy - 8, cx + side * 10, cy - 1.5, cx + side * 3.5, cy - 0.5);
    }
  }, 1.6, false);
}

// The medal behind a shared score: a blue pleated rosette with ribbon tails around a cream face. The
// game writes the score over it in 48-point bold, centred on x 129 in the box (0, 69, 258, 94).
void drawAward(cairo_t* cr, const Canvas& canvas) {
  const double cx = 129, cy = 104;
  const Rgba blue{0.14, 0.38, 0.75, 1}, blueDark{0.06, 0.20, 0.48, 1}, red{0.86, 0.18, 0.20, 1};

  // Ribbon tails behind the rosette.
  for (int side : {-1, 1}) {
    auto tail = [&](cairo_t* c) {
      const double x0 = cx + side * 18, x1 = cx + side * 62;
      cairo_move_to(c, x0 - side * 22, cy + 60);
      cairo_line_to(c, x0 + side * 18, cy + 52);
      cairo_line_to(c, x1 + side * 14, 252);
      cairo_line_to(c, x1 - side * 2, 238);
      cairo_line_to(c, x1 - side * 22, 258);
      cairo_close_path(c);
    };
    softShadow(cr, canvas, tail, 3, kShade.withAlpha(0.5), 1, 2);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx, cy + 50, cx + side * 70, 255);
    addStop(p, 0, red.mixed({0, 0, 0, 1}, 0.35));
    addStop(p, 0.4, red);
    addStop(p, 1, red.mixed({0, 0, 0, 1}, 0.15));
    tail(cr);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    setColor(cr, red.mixed({0, 0, 0, 1}, 0.45));
    cairo_set_line_width(cr, 1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    // A white stripe down each tail.
    cairo_move_to(cr, cx + side * 28, cy + 58);
    cairo_line_to(cr, cx + side * 66, 246);
    setColor(cr, kWhite.withAlpha(0.85));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }

  // Pleated rosette.
  constexpr int kPleats = 40;
  auto rosette = [&](cairo_t* c) { star(c, cx, cy, kPleats, 102, 92); };
  softShadow(cr, canvas, rosette, 4, kShade.withAlpha(0.55), 0, 3);
  rosette(cr);
  setColor(cr, blue);
  cairo_fill(cr);
  for (int i = 0; i < kPleats; ++i) {
    const double a0 = -kPi / 2 + i * 2 * kPi / kPleats;
    const double a1 = a0 + kPi / kPleats;
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + 102 * std::cos(a0), cy + 102 * std::sin(a0));
    cairo_line_to(cr, cx + 92 * std::cos(a1), cy + 92 * std::sin(a1));
    cairo_close_path(cr);
    const double light = 0.5 + 0.5 * std::cos(a0 + kPi * 0.75);  // lit from the top left
    setColor(cr, light > 0.5 ? kWhite.withAlpha(0.10 + 0.18 * (light - 0.5)) : blueDark.withAlpha(0.3 * (0.5 - light) + 0.1));
    cairo_fill(cr);
  }
  rosette(cr);
  setColor(cr, blueDark);
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);

  // Gold ring, then the cream face.
  cairo_pattern_t* ring = cairo_pattern_create_linear(cx - 84, cy - 84, cx + 84, cy + 84);
  addStop(ring, 0, {1.0, 0.92, 0.55, 1});
  addStop(ring, 0.5, {0.93, 0.70, 0.22, 1});
  addStop(ring, 1, {0.66, 0.42, 0.08, 1});
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, 84, 0, 2 * kPi);
  cairo_set_source(cr, ring);
  cairo_fill(cr);
  cairo_pattern_destroy(ring);
  cairo_pattern_t* face = cairo_pattern_create_radial(cx - 20, cy - 28, 10, cx, cy, 76);
  addStop(face, 0, {1.0, 1.0, 0.99, 1});
  addStop(face, 0.7, {0.99, 0.97, 0.90, 1});
  addStop(face, 1, {0.93, 0.87, 0.72, 1});
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, 75, 0, 2 * kPi);
  cairo_set_source(cr, face);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(face);
  setColor(cr, {0.66, 0.42, 0.08, 0.8});
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, 70, 0, 2 * kPi);
  setColor(cr, {0.80, 0.62, 0.25, 0.6});
  cairo_set_line_width(cr, 0.8);
  cairo_set_dash(cr, std::array<double, 2>{2, 3}.data(), 2, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);

  // Three stars above the score's place, a bubble row below it.
  for (int i = -1; i <= 1; ++i) {
    const double sx = cx + i * 20, sy = cy - 52 + std::abs(i) * 5;
    star(cr, sx, sy, 5, i == 0 ? 9 : 7, i == 0 ? 4 : 3.2);
    setColor(cr, {0.95, 0.72, 0.18, 1});
    cairo_fill_preserve(cr);
    setColor(cr, {0.66, 0.42, 0.08, 1});
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }
  for (int i = -2; i <= 2; ++i) {
    const double bx = cx + i * 17, by = cy + 46 - std::abs(i) * 3;
    cairo_new_sub_path(cr);
    cairo_arc(cr, bx, by, 6.5, 0, 2 * kPi);
    cairo_pattern_t* b = cairo_pattern_create_radial(bx - 2, by - 2.5, 0.5, bx, by, 6.5);
    addStop(b, 0, kWhite);
    addStop(b, 1, {0.55, 0.72, 0.86, 1});
    cairo_set_source(cr, b);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(b);
    setColor(cr, {0.30, 0.45, 0.62, 0.8});
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }
}

}  // namespace

void drawAppIcon(cairo_t* cr, const Canvas& canvas) {
  // Board blue to every edge, opaque, with no corners of its own: a phone's home screen and a
  // desktop's launcher cut the shape they want. The honeycomb of domes, one of them popped, keeps
  // inside the circle of 80 % of the width about the centre, so no mask cuts into it.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 256);
  addStop(p, 0, kBoardBlue.mixed(kWhite, 0.12));
  addStop(p, 1, kBoardBlue.mixed(kShade, 0.25));
  cairo_rectangle(cr, 0, 0, 256, 256);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  // Seven domes in a honeycomb about the centre; the top right one has been popped. The outer ones
  // reach 93 points from the centre, their soft shadows a few more: within the 102.4 of the circle.
  const double r = 30, dx = 31.5, dy = 54.5;
  const std::array<std::array<double, 2>, 7> domes{{{128 - dx, 128 - dy},
                                                    {128 + dx, 128 - dy},
                                                    {128 - 2 * dx, 128},
                                                    {128, 128},
                                                    {128 + 2 * dx, 128},
                                                    {128 - dx, 128 + dy},
                                                    {128 + dx, 128 + dy}}};
  for (std::size_t i = 0; i < domes.size(); ++i) {
    if (i == 1) {
      drawPoppedBubble(cr, canvas, domes[i][0], domes[i][1], r, 2);
    } else {
      drawWholeBubble(cr, canvas, domes[i][0], domes[i][1], r);
    }
  }

  // Gloss over the top half, even across each row like the backdrop.
  cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 0, 0, 128);
  addStop(gloss, 0, kWhite.withAlpha(0.22));
  addStop(gloss, 1, kWhite.withAlpha(0.0));
  cairo_rectangle(cr, 0, 0, 256, 128);
  cairo_set_source(cr, gloss);
  cairo_fill(cr);
  cairo_pattern_destroy(gloss);
}

std::vector<Art> iconArt() {
  return {
      {"shareIcon", 46, 44, drawShareIcon},
      {"Game-Center", 38, 38, drawLeaderboardIcon},
      {"award", 263, 263, drawAward},
  };
}

}  // namespace art
