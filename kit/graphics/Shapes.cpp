#include "kit/graphics/Shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kit::graphics {
namespace {

constexpr int kStepsPerQuarter = 16;

// The four corner centres, and the angle each quarter arc starts at (y down: 0 points right).
struct Corner {
  double cx, cy, start;
};

std::array<Corner, 4> corners(const Rect& r, double radius) {
  const double pi = std::numbers::pi;
  return {{{r.maxX() - radius, r.minY() + radius, -pi / 2},
           {r.maxX() - radius, r.maxY() - radius, 0},
           {r.minX() + radius, r.maxY() - radius, pi / 2},
           {r.minX() + radius, r.minY() + radius, pi}}};
}

// Short rectangles laid along an arc from radius INNER to OUTER about a corner centre.
void fillArc(Canvas& canvas, const Corner& corner, double inner, double outer) {
  const double step = std::numbers::pi / 2 / kStepsPerQuarter;
  for (int i = 0; i < kStepsPerQuarter; ++i) {
    CanvasStateSaver saver(canvas);
    canvas.translate(corner.cx, corner.cy);
    canvas.rotate(corner.start + (i + 0.5) * step);
    // Wide enough at the outer edge to meet its neighbours.
    double half = outer * std::tan(step / 2) + 0.3;
    canvas.fillRect(Rect(inner, -half, outer - inner, 2 * half));
  }
}

}  // namespace

void fillRoundedRect(Canvas& canvas, const Rect& rect, double radius) {
  Rect r = rect.standardized();
  radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  // Each curved edge is a stack of half-point strips, which land on whole pixels at scale 1 and 2;
  // no two fills overlap, so a translucent colour stays even.
  constexpr double kStrip = 0.5;
  int strips = static_cast<int>(std::floor(radius / kStrip));
  double curved = strips * kStrip;
  for (int i = 0; i < strips; ++i) {
    double dy = curved - (i + 0.5) * kStrip;  // from the strip's middle to the corner circle's centre line
    double inset = radius - std::sqrt(std::max(radius * radius - dy * dy, 0.0));
    double width = r.width() - 2 * inset;
    canvas.fillRect(Rect(r.minX() + inset, r.minY() + i * kStrip, width, kStrip));
    canvas.fillRect(Rect(r.minX() + inset, r.maxY() - (i + 1) * kStrip, width, kStrip));
  }
  if (r.height() > 2 * curved) canvas.fillRect(Rect(r.minX(), r.minY() + curved, r.width(), r.height() - 2 * curved));
}

void strokeRoundedRect(Canvas& canvas, const Rect& rect, double radius, double width) {
  radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
  width = std::min(width, std::min(rect.width(), rect.height()) / 2);
  double straightW = rect.width() - 2 * radius, straightH = rect.height() - 2 * radius;
  if (straightW > 0) {
    canvas.fillRect(Rect(rect.minX() + radius, rect.minY(), straightW, width));
    canvas.fillRect(Rect(rect.minX() + radius, rect.maxY() - width, straightW, width));
  }
  if (straightH > 0) {
    canvas.fillRect(Rect(rect.minX(), rect.minY() + radius, width, straightH));
    canvas.fillRect(Rect(rect.maxX() - width, rect.minY() + radius, width, straightH));
  }
  if (radius <= 0) return;
  for (const Corner& c : corners(rect, radius)) fillArc(canvas, c, std::max(0.0, radius - width), radius);
}

}  // namespace kit::graphics
