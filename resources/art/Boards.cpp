// The header strip, the end-game board's backdrop, the Play Again button and the name panel's pieces.
#include "Art.h"

#include <array>
#include <cmath>
#include <numbers>

#include "style/BoardRows.h"

namespace art {

namespace {

using popsheet::style::boardRowY;
using popsheet::style::kBoardRowCount;
using popsheet::style::kBoardRowSpacing;

constexpr double kPi = std::numbers::pi;
constexpr Rgba kPaper{0.99, 0.975, 0.94, 1};
constexpr Rgba kPaperDark{0.95, 0.925, 0.87, 1};
constexpr Rgba kBrownLine{0.62, 0.48, 0.30, 1};

// The dark glossy band the header numbers sit on: used by the play field's header and the board's top.
void navyBand(cairo_t* cr, double w, double h) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  addStop(p, 0.0, {0.18, 0.29, 0.43, 1});
  addStop(p, 0.5, {0.11, 0.19, 0.30, 1});
  addStop(p, 1.0, {0.07, 0.12, 0.20, 1});
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  // A faint row of bubble rings pressed into the band.
  cairo_save(cr);
  for (double x = 9; x < w + 12; x += 22) {
    for (int row = 0; row * 15 < h + 10; ++row) {
      const double y = 6 + row * 15;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + (row % 2) * 11, y, 5.5, 0, 2 * kPi);
    }
  }
  setColor(cr, kWhite.withAlpha(0.035));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_restore(cr);

  // Gloss on the upper half, a lit top edge, and a two-tone bottom edge.
  cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 0, 0, h * 0.5);
  addStop(gloss, 0, kWhite.withAlpha(0.14));
  addStop(gloss, 1, kWhite.withAlpha(0.02));
  cairo_rectangle(cr, 0, 0, w, h * 0.5);
  cairo_set_source(cr, gloss);
  cairo_fill(cr);
  cairo_pattern_destroy(gloss);
  cairo_rectangle(cr, 0, 0, w, 1);
  setColor(cr, kWhite.withAlpha(0.22));
  cairo_fill(cr);
  cairo_rectangle(cr, 0, h - 2, w, 1);
  setColor(cr, {0.55, 0.70, 0.83, 0.55});
  cairo_fill(cr);
  cairo_rectangle(cr, 0, h - 1, w, 1);
  setColor(cr, {0.03, 0.06, 0.10, 0.9});
  cairo_fill(cr);
}

// A recessed LCD window behind the orange digits, with the unlit segments faintly showing.
void lcdWindow(cairo_t* cr, const Canvas& canvas, double x, double y, double w, double h, double digitsX,
               double digitsTop, const char* ghost) {
  roundedRect(cr, x, y, w, h, 5);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  addStop(p, 0, {0.02, 0.03, 0.04, 1});
  addStop(p, 1, {0.07, 0.08, 0.09, 1});
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  // Inner shadow along the top edge.
  cairo_save(cr);
  roundedRect(cr, x, y, w, h, 5);
  cairo_clip(cr);
  softStroke(cr, canvas, [&](cairo_t* c) { roundedRect(c, x - 1, y - 1, w + 2, h + 3, 6); }, 3, 1.5,
             {0, 0, 0, 0.9});
  cairo_restore(cr);

  cairo_save(cr);
  cairo_select_font_face(cr, "DSEG7 Classic", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 22);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_move_to(cr, digitsX, digitsTop + fe.ascent);
  setColor(cr, {1.0, 0.61, 0.0, 0.09});
  cairo_show_text(cr, ghost);
  cairo_restore(cr);

  // The glass: a lit lower lip and a faint reflection across the top.
  roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 4.5);
  setColor(cr, kWhite.withAlpha(0.10));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, x + 4, y + h + 0.5);
  cairo_line_to(cr, x + w - 4, y + h + 0.5);
  setColor(cr, kWhite.withAlpha(0.22));
  cairo_stroke(cr);
  roundedRect(cr, x + 2, y + 2, w - 4, h * 0.42, 3.5);
  setColor(cr, kWhite.withAlpha(0.05));
  cairo_fill(cr);
}

void drawHeaderBackdrop(cairo_t* cr, const Canvas& canvas) {
  navyBand(cr, 320, 42);
  // The seconds always have two digits' room, drawn from (277, 13).
  lcdWindow(cr, canvas, 272.5, 9.5, 44, 28, 277, 13, "88");
}

void paperCard(cairo_t* cr, const Canvas& canvas, double x, double y, double w, double h, double r) {
  softShadow(cr, canvas, [&](cairo_t* c) { roundedRect(c, x, y, w, h, r); }, 4, kShade.withAlpha(0.55), 0, 2.5);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  addStop(p, 0, kPaper);
  addStop(p, 1, kPaperDark);
  roundedRect(cr, x, y, w, h, r);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r - 0.5);
  setColor(cr, kBrownLine.withAlpha(0.55));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  roundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, r - 1.5);
  setColor(cr, kWhite.withAlpha(0.8));
  cairo_stroke(cr);
}

void rankDisc(cairo_t* cr, const Canvas& canvas, double cx, double cy, int rank) {
  static const std::array<std::array<Rgba, 3>, 4> kMetals{{
      {{{1.0, 0.92, 0.60, 1}, {0.95, 0.74, 0.28, 1}, {0.70, 0.48, 0.12, 1}}},  // gold
      {{{0.97, 0.98, 1.0, 1}, {0.78, 0.81, 0.86, 1}, {0.52, 0.56, 0.62, 1}}},  // silver
      {{{1.0, 0.86, 0.70, 1}, {0.86, 0.60, 0.40, 1}, {0.58, 0.36, 0.20, 1}}},  // bronze
      {{{1.0, 1.0, 0.98, 1}, {0.93, 0.91, 0.86, 1}, {0.70, 0.64, 0.54, 1}}},   // plain
  }};
  const auto& m = kMetals[static_cast<std::size_t>(std::min(rank, 4) - 1)];
  const double r = 12.5;
  softShadow(cr, canvas, [&](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, cx, cy + 1, r, 0, 2 * kPi);
  }, 1.5, kShade.withAlpha(0.35));
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - 4, cy - 5, 1, cx, cy, r);
  addStop(p, 0, m[0]);
  addStop(p, 1, m[1]);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setColor(cr, m[2].withAlpha(0.8));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r - 2.5, 0, 2 * kPi);
  setColor(cr, kWhite.withAlpha(0.55));
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
}

// The end-game board's backdrop. The game draws over it: "Final Score" right-aligned in (0, 12, 193, 30)
// and the score from (203, 13) on the dark band; column headers at y 87 and the table's rows on the
// paper card, where the game writes them (style/BoardRows.h: five, from y 114, 33 apart); the Play Again button at (63, 291, 194, 38); the paid-edition message in
// (83, 344, 186, 50); the banner advertisement along the bottom, 50 points tall; the two icon buttons at
// the top corners. It is as tall as the board of a tall screen (548 points); a board of 460 shows its
// top, and its banner covers faded bubbles there.
void drawHighScores(cairo_t* cr, const Canvas& canvas) {
  const double h = canvas.height, adY = h - 50;
  cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, h);
  addStop(bg, 0, kBoardBlue.mixed(kWhite, 0.05));
  addStop(bg, 1, kBoardBlue.mixed(kShade, 0.22));
  cairo_rectangle(cr, 0, 0, 320, h);
  cairo_set_source(cr, bg);
  cairo_fill(cr);
  cairo_pattern_destroy(bg);

  // The sheet of bubbles, faded, behind the cards.
  cairo_push_group(cr);
  for (int col = 0; col < 6; ++col) {
    const double x = 3 + 51 * col;
    for (double y = (col % 2 == 0) ? 44 : 73; y + 58 < h; y += 59) drawWholeBubble(cr, canvas, x + 29, y + 29, 25.5);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, 0.45);

  navyBand(cr, 320, 50);
  lcdWindow(cr, canvas, 198.5, 8.5, 72, 31, 203, 13, "888");

  // The table card, with a header strip for RANK, PLAYER and SCORE.
  const double cardX = 10, cardY = 76, cardW = 300, cardH = 204;
  paperCard(cr, canvas, cardX, cardY, cardW, cardH, 12);
  cairo_save(cr);
  roundedRect(cr, cardX + 1, cardY + 1, cardW - 2, cardH - 2, 11);
  cairo_clip(cr);
  cairo_pattern_t* hp = cairo_pattern_create_linear(0, cardY, 0, 110);
  addStop(hp, 0, {0.96, 0.91, 0.80, 1});
  addStop(hp, 1, {0.91, 0.85, 0.72, 1});
  cairo_rectangle(cr, cardX, cardY, cardW, 110 - cardY);
  cairo_set_source(cr, hp);
  cairo_fill(cr);
  cairo_pattern_destroy(hp);
  cairo_rectangle(cr, cardX, 109.5, cardW, 1);
  setColor(cr, kBrownLine.withAlpha(0.5));
  cairo_fill(cr);
  cairo_rectangle(cr, cardX, 110.5, cardW, 1);
  setColor(cr, kWhite.withAlpha(0.9));
  cairo_fill(cr);
  for (int i = 0; i < kBoardRowCount; ++i) {
    const double y = boardRowY(i);
    if (i % 2 == 1) {
      cairo_rectangle(cr, cardX, y - 3, cardW, kBoardRowSpacing);
      setColor(cr, kBrownLine.withAlpha(0.07));
      cairo_fill(cr);
    }
    if (i > 0) {
      cairo_rectangle(cr, cardX + 14, y - 3.5, cardW - 28, 0.8);
      setColor(cr, kBrownLine.withAlpha(0.16));
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
  // Rank discs under the rank digits, centred in (30, y, 50, 40).
  for (int i = 0; i < kBoardRowCount; ++i) rankDisc(cr, canvas, 55, boardRowY(i) + 11, i + 1);

  // The paid-edition message's card, with a PRO rosette left of the text.
  paperCard(cr, canvas, 28, 337, 264, 63, 10);
  proRosette(cr, canvas, 54, 368.5, 20);

  // The advertisement's place: a calm darker strip.
  cairo_pattern_t* ad = cairo_pattern_create_linear(0, adY, 0, h);
  addStop(ad, 0, kShade.mixed(kBoardBlue, 0.55));
  addStop(ad, 1, kShade.mixed(kBoardBlue, 0.35));
  cairo_rectangle(cr, 0, adY, 320, 50);
  cairo_set_source(cr, ad);
  cairo_fill(cr);
  cairo_pattern_destroy(ad);
  cairo_rectangle(cr, 0, adY, 320, 1);
  setColor(cr, kWhite.withAlpha(0.25));
  cairo_fill(cr);
  cairo_rectangle(cr, 0, adY - 1, 320, 1);
  setColor(cr, kShade.withAlpha(0.4));
  cairo_fill(cr);
}

// The Play Again button's body (the game draws the title over it): a glossy green capsule.
void drawPlayAgain(cairo_t* cr, const Canvas& canvas, bool highlighted) {
  const double x = 2, y = 1.5, w = 190, h = 34;
  softShadow(cr, canvas, [&](cairo_t* c) { capsule(c, x, y, w, h); }, 1.6, kShade.withAlpha(0.6), 0,
             highlighted ? 0.6 : 1.6);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  if (highlighted) {
    addStop(p, 0, {0.08, 0.36, 0.10, 1});
    addStop(p, 1, {0.16, 0.52, 0.16, 1});
  } else {
    addStop(p, 0, {0.42, 0.80, 0.32, 1});
    addStop(p, 0.5, {0.22, 0.62, 0.18, 1});
    addStop(p, 1, {0.12, 0.45, 0.10, 1});
  }
  capsule(cr, x, y, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  cairo_save(cr);
  capsule(cr, x, y, w, h);
  cairo_clip(cr);
  if (highlighted) {
    // Pressed in: shadow along the inside of the top.
    softStroke(cr, canvas, [&](cairo_t* c) { capsule(c, x - 1, y - 0.5, w + 2, h + 4); }, 4, 2.5,
               {0, 0.1, 0, 0.7});
  } else {
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, y, 0, y + h * 0.5);
    addStop(gloss, 0, kWhite.withAlpha(0.50));
    addStop(gloss, 1, kWhite.withAlpha(0.08));
    capsule(cr, x + 3, y + 1.5, w - 6, h * 0.48);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    // Light bouncing up inside the bottom edge.
    softStroke(cr, canvas, [&](cairo_t* c) {
      cairo_move_to(c, x + 22, y + h - 2.5);
      cairo_line_to(c, x + w - 22, y + h - 2.5);
    }, 2, 1.5, {0.7, 1.0, 0.6, 0.5});
  }
  cairo_restore(cr);

  capsule(cr, x + 0.5, y + 0.5, w - 1, h - 1);
  setColor(cr, {0.04, 0.26, 0.05, 0.9});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (!highlighted) {
    capsule(cr, x + 1.5, y + 1.5, w - 3, h - 3);
    setColor(cr, kWhite.withAlpha(0.28));
    cairo_stroke(cr);
  }
}

// The medallion that holds the score on the name panel's card, centred on the score's text box.
constexpr double kMedalX = 232, kMedalY = 100, kMedalR = 52;

// The name panel's backdrop, drawn with its top-left at (0, -22) of the panel: a festive card. The banner
// goes over its left part; the score is drawn in (187, 78, 90, 45) of this image, with the sheen on top;
// the name strip covers about y 186 to 247.
void drawScoredBackdrop(cairo_t* cr, const Canvas& canvas) {
  // A veil over the whole board first: the panel covers it (the Play Again button beneath cannot be
  // reached until a name is stored), and the board should look covered too.
  cairo_rectangle(cr, 0, 0, canvas.width, canvas.height);
  setColor(cr, {0.06, 0.09, 0.15, 0.62});
  cairo_fill(cr);
  const double x = 5, y = 23, w = 310, h = 270;
  softShadow(cr, canvas, [&](cairo_t* c) { roundedRect(c, x, y, w, h, 16); }, 5, kShade.withAlpha(0.6), 0, 3);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  addStop(p, 0, {1.0, 0.985, 0.93, 1});
  addStop(p, 1, {0.98, 0.92, 0.80, 1});
  roundedRect(cr, x, y, w, h, 16);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);

  cairo_save(cr);
  roundedRect(cr, x, y, w, h, 16);
  cairo_clip(cr);
  // Sun rays from behind the medallion.
  for (int i = 0; i < 24; ++i) {
    const double a = i * kPi / 12;
    cairo_move_to(cr, kMedalX, kMedalY);
    cairo_line_to(cr, kMedalX + 400 * std::cos(a - 0.065), kMedalY + 400 * std::sin(a - 0.065));
    cairo_line_to(cr, kMedalX + 400 * std::cos(a + 0.065), kMedalY + 400 * std::sin(a + 0.065));
    cairo_close_path(cr);
  }
  cairo_pattern_t* rays = cairo_pattern_create_radial(kMedalX, kMedalY, kMedalR, kMedalX, kMedalY, 260);
  addStop(rays, 0, {1.0, 0.80, 0.35, 0.35});
  addStop(rays, 1, {1.0, 0.80, 0.35, 0.0});
  cairo_set_source(cr, rays);
  cairo_fill(cr);
  cairo_pattern_destroy(rays);
  // A band of little bubbles along the bottom edge, below the name strip.
  for (double bx = 16; bx < 310; bx += 24) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, bx, 281, 7, 0, 2 * kPi);
  }
  setColor(cr, {0.46, 0.61, 0.73, 0.22});
  cairo_fill(cr);
  cairo_restore(cr);

  roundedRect(cr, x + 1, y + 1, w - 2, h - 2, 15);
  setColor(cr, kGold);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  roundedRect(cr, x + 5, y + 5, w - 10, h - 10, 12);
  setColor(cr, kGold.withAlpha(0.45));
  cairo_set_line_width(cr, 0.8);
  cairo_set_dash(cr, std::array<double, 2>{3, 3}.data(), 2, 0);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);

  // The medallion: a gold ring around a cream face for the dark brown score digits.
  softShadow(cr, canvas, [&](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, kMedalX, kMedalY + 2, kMedalR, 0, 2 * kPi);
  }, 3, kShade.withAlpha(0.5));
  cairo_pattern_t* ring = cairo_pattern_create_linear(kMedalX - kMedalR, kMedalY - kMedalR, kMedalX + kMedalR,
                                                      kMedalY + kMedalR);
  addStop(ring, 0, kGoldLight);
  addStop(ring, 0.5, kGold);
  addStop(ring, 1, kGoldDark);
  cairo_new_sub_path(cr);
  cairo_arc(cr, kMedalX, kMedalY, kMedalR, 0, 2 * kPi);
  cairo_set_source(cr, ring);
  cairo_fill(cr);
  cairo_pattern_destroy(ring);
  // Beads around the ring.
  for (int i = 0; i < 36; ++i) {
    const double a = i * kPi / 18;
    cairo_new_sub_path(cr);
    cairo_arc(cr, kMedalX + (kMedalR - 4) * std::cos(a), kMedalY + (kMedalR - 4) * std::sin(a), 1.3, 0, 2 * kPi);
  }
  setColor(cr, {1.0, 0.95, 0.75, 0.85});
  cairo_fill(cr);
  cairo_pattern_t* face = cairo_pattern_create_linear(0, kMedalY - 44, 0, kMedalY + 44);
  addStop(face, 0, {0.92, 0.85, 0.68, 1});
  addStop(face, 0.2, {1.0, 0.98, 0.92, 1});
  addStop(face, 1, {0.98, 0.93, 0.80, 1});
  cairo_new_sub_path(cr);
  cairo_arc(cr, kMedalX, kMedalY, kMedalR - 8, 0, 2 * kPi);
  cairo_set_source(cr, face);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(face);
  setColor(cr, kGoldDark.withAlpha(0.7));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
}

// The name strip: a caption across the top (0, 5, 320, 14) and a white field well around (60, 28, 200, 25).
// Stretchable with a left cap of 64: everything left of x = 64 stays, column 64 stretches.
void drawEnterNameBG(cairo_t* cr, const Canvas& canvas) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 61);
  addStop(p, 0, {0.97, 0.98, 0.99, 1});
  addStop(p, 1, {0.80, 0.86, 0.91, 1});
  cairo_rectangle(cr, 0, 0, 320, 61);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_rectangle(cr, 0, 0, 320, 1);
  setColor(cr, kWhite);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 59, 320, 1);
  setColor(cr, {0.55, 0.63, 0.71, 1});
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 60, 320, 1);
  setColor(cr, {0.30, 0.38, 0.47, 1});
  cairo_fill(cr);

  // The field well.
  const double x = 56, y = 25.5, w = 208, h = 30;
  roundedRect(cr, x, y + 1, w, h, 7);
  setColor(cr, kWhite.withAlpha(0.9));
  cairo_fill(cr);
  roundedRect(cr, x, y, w, h, 7);
  setColor(cr, {0.99, 0.99, 1.0, 1});
  cairo_fill(cr);
  cairo_save(cr);
  roundedRect(cr, x, y, w, h, 7);
  cairo_clip(cr);
  softStroke(cr, canvas, [&](cairo_t* c) { roundedRect(c, x - 1, y - 1, w + 2, h + 4, 8); }, 3, 2,
             {0.15, 0.25, 0.35, 0.45});
  cairo_restore(cr);
  roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 6.5);
  setColor(cr, {0.50, 0.58, 0.67, 1});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  // A pencil left of the field.
  cairo_save(cr);
  cairo_translate(cr, 33, 41);
  cairo_rotate(cr, -kPi / 4);
  roundedRect(cr, -10, -3.2, 16, 6.4, 1.2);
  setColor(cr, {0.98, 0.72, 0.18, 1});
  cairo_fill(cr);
  cairo_rectangle(cr, -10, -3.2, 16, 2.1);
  setColor(cr, kWhite.withAlpha(0.35));
  cairo_fill(cr);
  roundedRect(cr, -13.5, -3.2, 4.2, 6.4, 1.5);
  setColor(cr, {0.93, 0.45, 0.50, 1});
  cairo_fill(cr);
  cairo_rectangle(cr, -10.2, -3.2, 1.6, 6.4);
  setColor(cr, {0.72, 0.74, 0.78, 1});
  cairo_fill(cr);
  cairo_move_to(cr, 6, -3.2);
  cairo_line_to(cr, 12, 0);
  cairo_line_to(cr, 6, 3.2);
  cairo_close_path(cr);
  setColor(cr, {0.96, 0.86, 0.70, 1});
  cairo_fill(cr);
  cairo_move_to(cr, 10, -1.1);
  cairo_line_to(cr, 12, 0);
  cairo_line_to(cr, 10, 1.1);
  cairo_close_path(cr);
  setColor(cr, {0.25, 0.25, 0.28, 1});
  cairo_fill(cr);
  cairo_restore(cr);
}

// Glass over the medallion, whose centre lies at (62, 58) of this image: mostly clear.
void drawSheen(cairo_t* cr, const Canvas& canvas) {
  const double cx = 62, cy = 58, r = 50;
  cairo_save(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r - 1, 0, 2 * kPi);
  cairo_clip(cr);
  // The big reflection over the upper half.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - r, 0, cy + 4);
  addStop(p, 0, kWhite.withAlpha(0.70));
  addStop(p, 0.6, kWhite.withAlpha(0.18));
  addStop(p, 1, kWhite.withAlpha(0.0));
  ellipse(cr, cx, cy - 22, 44, 30);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
  // A glow low inside the rim and a spark at the upper left.
  softStroke(cr, canvas, [&](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, cx, cy, r - 5, 0.2 * kPi, 0.8 * kPi);
  }, 3, 2.5, kWhite.withAlpha(0.45));
  softShadow(cr, canvas, [&](cairo_t* c) { star(c, cx - 30, cy - 30, 4, 8, 1.6, 0.2); }, 0.6, kWhite.withAlpha(0.95));
  softShadow(cr, canvas, [&](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, cx - 30, cy - 30, 2.5, 0, 2 * kPi);
  }, 1.5, kWhite.withAlpha(0.9));
}

// --- The three congratulation banners. Each leaves the medallion (232, 78) of the panel clear and keeps
// its picture left of it; the bottom of the banner lies under the name strip.
const std::vector<Keepout> kMedalKeepout{{232, 78, 64}};

void fivePointStar(cairo_t* cr, const Canvas& canvas, double cx, double cy, double r, const Rgba& fill,
                   double rotation = 0) {
  softShadow(cr, canvas, [&](cairo_t* c) { star(c, cx, cy + 1.2, 5, r, r * 0.45, rotation); }, 1.2,
             kShade.withAlpha(0.35));
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.4, 0, cx, cy, r);
  addStop(p, 0, fill.mixed(kWhite, 0.6));
  addStop(p, 1, fill);
  star(cr, cx, cy, 5, r, r * 0.45, rotation);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setColor(cr, fill.mixed({0, 0, 0, 1}, 0.35));
  cairo_set_line_width(cr, std::max(0.6, r * 0.06));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void sparkle(cairo_t* cr, double cx, double cy, double r, const Rgba& c) {
  star(cr, cx, cy, 4, r, r * 0.22);
  setColor(cr, c);
  cairo_fill(cr);
}

void drawTrophyBanner(cairo_t* cr, const Canvas& canvas) {
  Rng rng(101);
  const double cx = 92, top = 34;
  // Glow behind the cup.
  cairo_pattern_t* glow = cairo_pattern_create_radial(cx, 78, 10, cx, 78, 78);
  addStop(glow, 0, {1.0, 0.95, 0.65, 0.9});
  addStop(glow, 1, {1.0, 0.95, 0.65, 0.0});
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, 78, 78, 0, 2 * kPi);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);

  confetti(cr, rng, 4, 2, 312, 150, 70, kMedalKeepout);

  auto cup = [&](cairo_t* c) {
    // Bowl.
    cairo_move_to(c, cx - 40, top);
    cairo_line_to(c, cx + 40, top);
    cairo_curve_to(c, cx + 40, top + 40, cx + 26, top + 58, cx + 6, top + 62);
    cairo_line_to(c, cx + 6, top + 74);
    cairo_curve_to(c, cx + 6, top + 80, cx + 20, top + 82, cx + 22, top + 86);
    cairo_line_to(c, cx - 22, top + 86);
    cairo_curve_to(c, cx - 20, top + 82, cx - 6, top + 80, cx - 6, top + 74);
    cairo_line_to(c, cx - 6, top + 62);
    cairo_curve_to(c, cx - 26, top + 58, cx - 40, top + 40, cx - 40, top);
    cairo_close_path(c);
    // Base.
    roundedRect(c, cx - 32, top + 86, 64, 22, 3);
  };
  auto handles = [&](cairo_t* c) {
    for (int side : {-1, 1}) {
      cairo_new_sub_path(c);
      cairo_move_to(c, cx + side * 38, top + 8);
      cairo_curve_to(c, cx + side * 62, top + 4, cx + side * 62, top + 40, cx + side * 26, top + 50);
    }
  };
  softShadow(cr, canvas, cup, 3, kShade.withAlpha(0.5), 2, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  handles(cr);
  setColor(cr, kGoldDark);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  handles(cr);
  setColor(cr, kGold);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  handles(cr);
  setColor(cr, kGoldLight.withAlpha(0.8));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);

  cairo_pattern_t* metal = cairo_pattern_create_linear(cx - 40, 0, cx + 40, 0);
  addStop(metal, 0.0, kGoldDark);
  addStop(metal, 0.25, kGoldLight);
  addStop(metal, 0.45, kGold);
  addStop(metal, 1.0, kGoldDark);
  cup(cr);
  cairo_set_source(cr, metal);
  cairo_fill(cr);
  cairo_pattern_destroy(metal);
  cup(cr);
  setColor(cr, kGoldDark.mixed({0, 0, 0, 1}, 0.3));
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  // The rim's opening and a plaque on the base.
  ellipse(cr, cx, top, 40, 5);
  setColor(cr, kGoldDark);
  cairo_fill_preserve(cr);
  setColor(cr, kGoldLight);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  roundedRect(cr, cx - 18, top + 91, 36, 12, 2);
  setColor(cr, {0.40, 0.24, 0.08, 1});
  cairo_fill(cr);
  // A shine down the bowl and a star on it.
  cairo_move_to(cr, cx - 26, top + 10);
  cairo_curve_to(cr, cx - 27, top + 30, cx - 20, top + 44, cx - 10, top + 52);
  setColor(cr, kWhite.withAlpha(0.6));
  cairo_set_line_width(cr, 3.5);
  cairo_stroke(cr);
  fivePointStar(cr, canvas, cx + 2, top + 27, 13, {0.95, 0.35, 0.25, 1});

  // Stars round the cup.
  fivePointStar(cr, canvas, 26, 36, 12, kGold, -0.2);
  fivePointStar(cr, canvas, 160, 34, 10, kGold, 0.25);
  fivePointStar(cr, canvas, 24, 112, 8, kGold, 0.1);
  fivePointStar(cr, canvas, 162, 118, 9, kGold, -0.15);
  sparkle(cr, 50, 16, 6, kWhite);
  sparkle(cr, 140, 70, 5, kWhite);
  sparkle(cr, 40, 80, 4, kWhite);
}

void firework(cairo_t* cr, const Canvas& canvas, Rng& rng, double cx, double cy, double r, const Rgba& inner,
              const Rgba& outer) {
  cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r * 1.1);
  addStop(glow, 0, inner.withAlpha(0.35));
  addStop(glow, 1, inner.withAlpha(0.0));
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r * 1.1, 0, 2 * kPi);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  const int rays = 22;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < rays; ++i) {
    const double a = i * 2 * kPi / rays + rng.uniform(-0.06, 0.06);
    const double len = r * rng.uniform(0.78, 1.0);
    const double x0 = cx + std::cos(a) * r * 0.22, y0 = cy + std::sin(a) * r * 0.22;
    const double x1 = cx + std::cos(a) * len, y1 = cy + std::sin(a) * len + len * 0.06;  // a little droop
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    addStop(p, 0, inner.withAlpha(0.2));
    addStop(p, 1, outer);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
    softShadow(cr, canvas, [&](cairo_t* c) {
      cairo_new_sub_path(c);
      cairo_arc(c, x1, y1, 2.4, 0, 2 * kPi);
    }, 1.2, outer.mixed(kWhite, 0.4));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1, y1, 1.4, 0, 2 * kPi);
    setColor(cr, kWhite);
    cairo_fill(cr);
  }
  sparkle(cr, cx, cy, r * 0.3, kWhite.withAlpha(0.95));
}

void drawFireworksBanner(cairo_t* cr, const Canvas& canvas) {
  Rng rng(202);
  // A dusk sky patch behind the fireworks, fading out at its edges.
  cairo_save(cr);
  cairo_translate(cr, 96, 80);
  cairo_scale(cr, 1.0, 0.86);
  cairo_pattern_t* sky = cairo_pattern_create_radial(0, 0, 20, 0, 0, 84);
  addStop(sky, 0, {0.16, 0.20, 0.42, 0.95});
  addStop(sky, 0.75, {0.22, 0.25, 0.50, 0.85});
  addStop(sky, 1, {0.22, 0.25, 0.50, 0.0});
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 84, 0, 2 * kPi);
  cairo_set_source(cr, sky);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);
  cairo_restore(cr);
  for (int i = 0; i < 30; ++i) {
    const double a = rng.uniform(0, 2 * kPi), d = std::sqrt(rng.uniform(0, 1)) * 66;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 96 + std::cos(a) * d, 80 + std::sin(a) * d * 0.86, rng.uniform(0.4, 1.0), 0, 2 * kPi);
  }
  setColor(cr, kWhite.withAlpha(0.8));
  cairo_fill(cr);

  firework(cr, canvas, rng, 62, 58, 36, {1.0, 0.85, 0.3, 1}, {1.0, 0.35, 0.30, 1});
  firework(cr, canvas, rng, 128, 50, 30, {0.7, 1.0, 1.0, 1}, {0.30, 0.65, 1.0, 1});
  firework(cr, canvas, rng, 100, 112, 30, {1.0, 1.0, 0.6, 1}, {0.40, 0.90, 0.35, 1});
  // Rising trails.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const auto& t : std::array<std::array<double, 4>, 2>{{{36, 150, 50, 100}, {150, 150, 140, 90}}}) {
    cairo_pattern_t* p = cairo_pattern_create_linear(t[0], t[1], t[2], t[3]);
    addStop(p, 0, {1.0, 0.9, 0.6, 0});
    addStop(p, 1, {1.0, 0.9, 0.6, 0.9});
    cairo_move_to(cr, t[0], t[1]);
    cairo_curve_to(cr, t[0], t[1] - 20, t[2], t[3] + 20, t[2], t[3]);
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
  }
  confetti(cr, rng, 170, 2, 146, 150, 26, kMedalKeepout);
  sparkle(cr, 20, 20, 6, {1.0, 0.95, 0.7, 1});
  sparkle(cr, 168, 20, 5, {1.0, 0.95, 0.7, 1});
  sparkle(cr, 172, 132, 6, {1.0, 0.95, 0.7, 1});
  fivePointStar(cr, canvas, 20, 130, 9, kGold, 0.2);
  fivePointStar(cr, canvas, 176, 90, 7, kGold, -0.3);
}

void balloon(cairo_t* cr, const Canvas& canvas, double cx, double cy, double rx, double ry, const Rgba& c,
             double knotX, double knotY) {
  // String first, so the balloon hides its top end.
  cairo_move_to(cr, cx, cy + ry + 4);
  cairo_curve_to(cr, cx - 8, cy + ry + 30, knotX + 10, knotY - 30, knotX, knotY);
  setColor(cr, {0.45, 0.42, 0.40, 0.9});
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  auto shape = [&](cairo_t* ctx) {
    cairo_move_to(ctx, cx, cy + ry);
    cairo_curve_to(ctx, cx + rx * 1.3, cy + ry * 0.55, cx + rx * 1.05, cy - ry, cx, cy - ry);
    cairo_curve_to(ctx, cx - rx * 1.05, cy - ry, cx - rx * 1.3, cy + ry * 0.55, cx, cy + ry);
    cairo_close_path(ctx);
  };
  softShadow(cr, canvas, shape, 3, kShade.withAlpha(0.4), 2, 3);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - rx * 0.35, cy - ry * 0.4, 1, cx, cy, ry * 1.1);
  addStop(p, 0, c.mixed(kWhite, 0.55));
  addStop(p, 0.5, c);
  addStop(p, 1, c.mixed({0, 0, 0, 1}, 0.3));
  shape(cr);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Knot.
  cairo_move_to(cr, cx, cy + ry - 1);
  cairo_line_to(cr, cx - 3.5, cy + ry + 5);
  cairo_line_to(cr, cx + 3.5, cy + ry + 5);
  cairo_close_path(cr);
  setColor(cr, c.mixed({0, 0, 0, 1}, 0.2));
  cairo_fill(cr);
  ellipse(cr, cx - rx * 0.42, cy - ry * 0.42, rx * 0.18, ry * 0.28, 0.5);
  setColor(cr, kWhite.withAlpha(0.75));
  cairo_fill(cr);
}

void drawBalloonsBanner(cairo_t* cr, const Canvas& canvas) {
  Rng rng(303);
  confetti(cr, rng, 4, 2, 312, 152, 64, kMedalKeepout);
  // Streamers.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  const std::array<Rgba, 3> streamerColors{{{0.96, 0.33, 0.38, 1}, {0.28, 0.56, 0.92, 1}, {1.0, 0.78, 0.18, 1}}};
  for (int i = 0; i < 3; ++i) {
    const double x = 14 + i * 62;
    cairo_move_to(cr, x, 6);
    for (int j = 0; j < 6; ++j) cairo_rel_curve_to(cr, 8, 4, -8, 10, 2, 14 + (j % 2) * 2);
    setColor(cr, streamerColors[static_cast<std::size_t>(i)].withAlpha(0.85));
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
  }
  const double kx = 96, ky = 150;
  balloon(cr, canvas, 52, 62, 24, 30, {0.92, 0.20, 0.26, 1}, kx, ky);
  balloon(cr, canvas, 142, 64, 23, 29, {0.22, 0.52, 0.92, 1}, kx, ky);
  balloon(cr, canvas, 96, 44, 25, 31, {1.0, 0.76, 0.12, 1}, kx, ky);
  // A bow where the strings meet.
  for (int side : {-1, 1}) {
    cairo_move_to(cr, kx, ky);
    cairo_curve_to(cr, kx + side * 12, ky - 10, kx + side * 16, ky + 6, kx, ky);
  }
  setColor(cr, {0.72, 0.40, 0.88, 1});
  cairo_fill(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, kx, ky, 2.5, 0, 2 * kPi);
  setColor(cr, {0.55, 0.25, 0.70, 1});
  cairo_fill(cr);
  sparkle(cr, 22, 24, 6, kWhite);
  sparkle(cr, 176, 30, 5, kWhite);
  sparkle(cr, 170, 118, 6, kWhite);
  fivePointStar(cr, canvas, 18, 118, 8, kGold, 0.2);
}

}  // namespace

std::vector<Art> boardArt() {
  return {
      {"HeaderBackdrop", 320, 42, drawHeaderBackdrop},
      {"HighScores", 320, 548, drawHighScores},
      {"PlayAgain", 194, 38, [](cairo_t* cr, const Canvas& c) { drawPlayAgain(cr, c, false); }},
      {"PlayAgainHighlighted", 194, 38, [](cairo_t* cr, const Canvas& c) { drawPlayAgain(cr, c, true); }},
      {"scoredBackdrop", 320, 570, drawScoredBackdrop},
      {"enterNameBG", 320, 61, drawEnterNameBG},
      {"sheen", 123, 112, drawSheen},
      {"congratulations1", 320, 220, drawTrophyBanner},
      {"congratulations2", 320, 220, drawFireworksBanner},
      {"congratulations3", 320, 220, drawBalloonsBanner},
  };
}

}  // namespace art
