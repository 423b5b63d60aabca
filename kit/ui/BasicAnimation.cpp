/*
 * The arithmetic of animations: applyCurve turns a fraction of time into a fraction of progress,
 * and interpolateValue blends two end values by such a fraction. The eased curves are cubic
 * Beziers solved by bisection.
 */
#include "kit/ui/BasicAnimation.h"

#include <algorithm>
#include <cmath>


namespace kit::ui {

namespace {

// A cubic Bezier timing curve from (0,0) to (1,1) with control points (x1,y1), (x2,y2).
double bezier(double x1, double y1, double x2, double y2, double x) {
  auto coord = [](double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // The curve gives x and y by a parameter s, so the s that yields x is sought first, then its y
  // returned. Halving works because x rises with s while x1 and x2 lie within 0 to 1. For
  // EaseInOut at 0.5 the first guess gives exactly 0.5, and so does y.
  double lo = 0, hi = 1, s = x;
  for (int i = 0; i < 40; ++i) {
    double cx = coord(x1, x2, s);
    if (std::fabs(cx - x) < 1e-9) break;
    if (cx < x) lo = s; else hi = s;
    s = (lo + hi) / 2;
  }
  return coord(y1, y2, s);
}

}  // namespace

double applyCurve(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42, 0, 0.58, 1, t);
  }
  return t;
}

AnimationValue interpolateValue(const AnimationValue& a, const AnimationValue& b, double t) {
  // Different kinds cannot be blended, so the value jumps halfway; std::get below relies on equal
  // kinds.
  if (a.index() != b.index()) return t < 0.5 ? a : b;
  return std::visit(
      [&](const auto& av) -> AnimationValue {
        using T = std::decay_t<decltype(av)>;
        return graphics::interpolate(av, std::get<T>(b), t);
      },
      a);
}

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
  auto a = std::make_shared<BasicAnimation>();
  a->_keyPath = std::move(keyPath);
  return a;
}

double BasicAnimation::activeDuration() const {
  // 0.25 seconds with 3 repeats and autoreverse gives 1.5.
  double repeats = std::max<double>(_repeatCount, 1.0);
  return _duration * repeats * (_autoreverses ? 2.0 : 1.0);
}

}  // namespace kit::ui
