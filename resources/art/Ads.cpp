// The house ads: three 320 x 50 banners that promote the paid edition, Popsheet PRO. The free
// edition shows them in its ad slot when no ad server is set. Each has the PRO rosette on the left, a
// headline and a line under it in the middle, and a GET IT key on the right.
#include "Art.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace art {

namespace {

// What a house ad says: its headline, the line under it and the label of its key.
struct AdTexts {
  const char* title;
  const char* line;
  const char* key;
};

constexpr double kPi = std::numbers::pi;
constexpr double kW = 320, kH = 50;
constexpr Rgba kCream{0.99, 0.96, 0.88, 1};

void verticalGradient(cairo_t* cr, const Rgba& top, const Rgba& bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, kH);
  addStop(p, 0, top);
  addStop(p, 1, bottom);
  cairo_rectangle(cr, 0, 0, kW, kH);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// A lit top edge and a dark bottom edge, so the banner reads as one strip on any board.
void edges(cairo_t* cr) {
  cairo_rectangle(cr, 0, 0, kW, 1);
  setColor(cr, kWhite.withAlpha(0.35));
  cairo_fill(cr);
  cairo_rectangle(cr, 0, kH - 1, kW, 1);
  setColor(cr, kShade.withAlpha(0.6));
  cairo_fill(cr);
}

// The key on the right: a glossy capsule with GET IT on it.
void getItKey(cairo_t* cr, const Canvas& canvas, const Rgba& light, const Rgba& dark, const Rgba& ink,
              const char* label) {
  const double x = 246, y = 12, w = 64, h = 26;
  softShadow(cr, canvas, [&](cairo_t* c) { capsule(c, x, y + 1.5, w, h); }, 2, {0, 0, 0, 0.35});
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  addStop(p, 0, light);
  addStop(p, 1, dark);
  capsule(cr, x, y, w, h);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setColor(cr, kWhite.withAlpha(0.8));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_pattern_t* gloss = cairo_pattern_create_linear(0, y, 0, y + h / 2);
  addStop(gloss, 0, kWhite.withAlpha(0.45));
  addStop(gloss, 1, kWhite.withAlpha(0.05));
  capsule(cr, x + 2, y + 1.5, w - 4, h / 2);
  cairo_set_source(cr, gloss);
  cairo_fill(cr);
  cairo_pattern_destroy(gloss);
  Lettering get;
  get.text = label;
  get.size = 11;
  get.fill = ink;
  drawLettering(cr, canvas, get, x + w / 2, y + h / 2);
}

// SIZE, or less when the lettering would be wider than WIDTH at SIZE.
double fittedSize(cairo_t* cr, const Lettering& l, double size, double width) {
  cairo_save(cr);
  cairo_select_font_face(cr, l.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         l.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, l.text.c_str(), &e);
  cairo_restore(cr);
  return e.width > width ? size * width / e.width : size;
}

// Headline and the line under it, centred between the rosette and the key.
void headline(cairo_t* cr, const Canvas& canvas, const char* title, const char* line, const Rgba& titleInk,
              const Rgba& lineInk, const Rgba& shadow) {
  constexpr double cx = 147, room = 184;  // between the rosette (x 48) and the key (x 246)
  Lettering t;
  t.text = title;
  t.size = fittedSize(cr, t, 17, room);
  t.fill = titleInk;
  drawLettering(cr, canvas, t, cx, 18, 1.2, shadow, 1);
  Lettering l;
  l.text = line;
  l.bold = false;
  l.size = fittedSize(cr, l, 10.5, room);
  l.fill = lineInk;
  drawLettering(cr, canvas, l, cx, 37);
}

// Board blue with whole domes along the strip and a few popped ones; "No ads. Just bubbles."
void drawHouseAd1(cairo_t* cr, const Canvas& canvas, const AdTexts& texts) {
  verticalGradient(cr, kBoardBlue.mixed(kWhite, 0.15), kBoardBlue.mixed(kShade, 0.3));
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, kW, kH);
  cairo_clip(cr);
  for (int i = 0; i < 15; ++i) {
    const double cx = 4 + i * 23, cy = (i % 2) ? 44 : 6;
    if (i % 4 == 1) {
      drawPoppedBubble(cr, canvas, cx, cy, 10, 1 + i % 5);
    } else {
      drawWholeBubble(cr, canvas, cx, cy, 10);
    }
  }
  cairo_restore(cr);
  // A calm band behind the words so the domes never fight the lettering.
  cairo_pattern_t* band = cairo_pattern_create_linear(0, 8, 0, 42);
  addStop(band, 0, kShade.withAlpha(0.0));
  addStop(band, 0.25, kShade.withAlpha(0.55));
  addStop(band, 0.75, kShade.withAlpha(0.55));
  addStop(band, 1, kShade.withAlpha(0.0));
  cairo_rectangle(cr, 0, 6, kW, 38);
  cairo_set_source(cr, band);
  cairo_fill(cr);
  cairo_pattern_destroy(band);
  proRosette(cr, canvas, 27, 25, 19);
  headline(cr, canvas, texts.title, texts.line, kWhite, {0.86, 0.93, 1.0, 1}, {0, 0, 0, 0.6});
  getItKey(cr, canvas, {1.0, 0.80, 0.35, 1}, {0.92, 0.50, 0.10, 1}, kWhite, texts.key);
  edges(cr);
}

// Night navy with confetti and gold stars: the PRO players' leaderboard.
void drawHouseAd2(cairo_t* cr, const Canvas& canvas, const AdTexts& texts) {
  verticalGradient(cr, {0.16, 0.25, 0.42, 1}, {0.06, 0.10, 0.19, 1});
  Rng rng(0x4f5a11d2u);
  confetti(cr, rng, 0, 0, kW, kH, 70, {{27, 25, 24}, {147, 25, 92}, {278, 25, 40}});
  for (auto [sx, sy] : {std::pair{56.0, 44.0}, std::pair{238.0, 7.0}, std::pair{236.0, 44.0}}) {
    star(cr, sx, sy, 5, 4, 1.8);
    setColor(cr, kGoldLight);
    cairo_fill(cr);
  }
  proRosette(cr, canvas, 27, 25, 19);
  headline(cr, canvas, texts.title, texts.line, kGoldLight, {0.85, 0.89, 0.96, 1}, {0, 0, 0, 0.7});
  getItKey(cr, canvas, {0.45, 0.86, 0.55, 1}, {0.10, 0.55, 0.25, 1}, kWhite, texts.key);
  edges(cr);
}

// Cream paper with a strip of film: "Pop without the banner".
void drawHouseAd3(cairo_t* cr, const Canvas& canvas, const AdTexts& texts) {
  verticalGradient(cr, kCream, {0.95, 0.89, 0.74, 1});
  // Sun rays from behind the rosette.
  cairo_save(cr);
  for (int i = 0; i < 18; ++i) {
    const double a0 = i * 2 * kPi / 18, a1 = a0 + kPi / 36;
    cairo_move_to(cr, 27, 25);
    cairo_line_to(cr, 27 + 400 * std::cos(a0), 25 + 400 * std::sin(a0));
    cairo_line_to(cr, 27 + 400 * std::cos(a1), 25 + 400 * std::sin(a1));
    cairo_close_path(cr);
  }
  setColor(cr, {1.0, 0.85, 0.45, 0.22});
  cairo_fill(cr);
  cairo_restore(cr);
  proRosette(cr, canvas, 27, 25, 19);
  headline(cr, canvas, texts.title, texts.line, {0.10, 0.24, 0.42, 1}, {0.45, 0.32, 0.16, 1},
           kWhite.withAlpha(0.9));
  getItKey(cr, canvas, {0.38, 0.66, 0.95, 1}, {0.10, 0.36, 0.72, 1}, kWhite, texts.key);
  edges(cr);
}

}  // namespace

// Each house ad in each language the game speaks: "HouseAd1" in English, "HouseAd1-de" in German
// and so on (the localization tables map the game's name for the picture to its language's).
std::vector<Art> adArt() {
  struct Language {
    const char* suffix;
    AdTexts ads[3];
  };
  static const Language languages[] = {
      {"",
       {{"Popsheet PRO", "No ads. Just bubbles.", "GET IT"},
        {"Beat the PRO scores", "Popsheet PRO: the full game", "GET IT"},
        {"Pop without the banner", "Get Popsheet PRO", "GET IT"}}},
      {"-de",
       {{"Popsheet PRO", "Keine Werbung. Nur Blasen.", "HOLEN"},
        {"Schlag die PRO-Punkte", "Popsheet PRO: das ganze Spiel", "HOLEN"},
        {"Plopp ohne Banner", "Hol dir Popsheet PRO", "HOLEN"}}},
      {"-fr",
       {{"Popsheet PRO", "Sans pub. Que des bulles.", "OBTENIR"},
        {"Battez les scores PRO", "Popsheet PRO : le jeu complet", "OBTENIR"},
        {"\u00c9clatez sans banni\u00e8re", "Prenez Popsheet PRO", "OBTENIR"}}},
  };
  using Draw = void (*)(cairo_t*, const Canvas&, const AdTexts&);
  static const Draw draws[] = {drawHouseAd1, drawHouseAd2, drawHouseAd3};
  std::vector<Art> art;
  for (const auto& language : languages) {
    for (int i = 0; i < 3; ++i) {
      const AdTexts& texts = language.ads[i];
      Draw draw = draws[i];
      art.push_back({"HouseAd" + std::to_string(i + 1) + language.suffix, kW, kH,
                     [draw, texts](cairo_t* cr, const Canvas& canvas) { draw(cr, canvas, texts); }});
    }
  }
  return art;
}

}  // namespace art
