// Small drawing helpers shared by the art generator: colours, a deterministic random source, shapes,
// soft shadows (box-blurred masks) and outlined lettering. Everything is drawn in points; the caller has
// already scaled the context to the output's pixel density.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
  Rgba withAlpha(double alpha) const { return {r, g, b, alpha}; }
  Rgba mixed(const Rgba& o, double t) const {
    return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
  }
};

// The play field's colour, behind every bubble.
inline constexpr Rgba kBoardBlue{0.462, 0.608, 0.725, 1.0};
inline constexpr Rgba kNavy{0.10, 0.17, 0.27, 1.0};
inline constexpr Rgba kWhite{1, 1, 1, 1};
// Shadows, and the gold and red of the paid edition's PRO rosette.
inline constexpr Rgba kShade{0.09, 0.18, 0.30, 1};
inline constexpr Rgba kGold{0.93, 0.70, 0.22, 1};
inline constexpr Rgba kGoldLight{1.0, 0.90, 0.52, 1};
inline constexpr Rgba kGoldDark{0.70, 0.46, 0.10, 1};
inline constexpr Rgba kProRed{0.80, 0.20, 0.18, 1};

void setColor(cairo_t* cr, const Rgba& c);
void addStop(cairo_pattern_t* p, double offset, const Rgba& c);

// splitmix64: the same numbers on every machine and compiler, so the art never changes between builds.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : _state(seed) {}
  std::uint64_t next();
  double uniform(double lo = 0.0, double hi = 1.0);  // [lo, hi)
  int below(int n);                                  // [0, n)

 private:
  std::uint64_t _state;
};

// What a drawing function knows about the canvas it draws on.
struct Canvas {
  double width = 0;   // points
  double height = 0;  // points
  double scale = 1;   // pixels per point
  bool vector = false;  // an SVG surface: no raster effects
};

using Shape = std::function<void(cairo_t*)>;

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void capsule(cairo_t* cr, double x, double y, double w, double h);
// A star or burst: `points` tips at radius `outer`, valleys at `inner`, first tip straight up.
void star(cairo_t* cr, double cx, double cy, int points, double outer, double inner, double rotation = 0);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle = 0);

// Paints `color` through the blurred coverage of `shape` (filled), moved by (dx, dy) points.
// `blur` is the blur radius in points. On a vector canvas the shape is painted unblurred, fainter.
void softShadow(cairo_t* cr, const Canvas& canvas, const Shape& shape, double blur, const Rgba& color,
                double dx = 0, double dy = 0);
// Same, but strokes the current path built by `shape` with `lineWidth` instead of filling it.
void softStroke(cairo_t* cr, const Canvas& canvas, const Shape& shape, double lineWidth, double blur,
                const Rgba& color);

// Lettering drawn as paths with the toy font API: centred on (cx, cy) by its ink box.
struct Lettering {
  std::string text;
  std::string family = "DejaVu Sans";
  bool bold = true;
  double size = 20;
  Rgba fill = kWhite;
  Rgba outline{0, 0, 0, 0};
  double outlineWidth = 0;
};
void drawLettering(cairo_t* cr, const Canvas& canvas, const Lettering& l, double cx, double cy,
                   double shadowBlur = 0, const Rgba& shadow = {0, 0, 0, 0}, double shadowDy = 0);

// The paid edition's PRO rosette: a gold star of 14 points and radius OUTER around a red disc with
// "PRO" on it, centred on (cx, cy). The board's promo card uses 20, the house ads 19.
void proRosette(cairo_t* cr, const Canvas& canvas, double cx, double cy, double outer);

// Confetti: small rotated rectangles and dots, kept out of the given circles (cx, cy, r).
struct Keepout {
  double cx, cy, r;
};
void confetti(cairo_t* cr, Rng& rng, double x, double y, double w, double h, int count,
              const std::vector<Keepout>& keepouts);

}  // namespace art
