/*
 * Checks the arithmetic of rectangles, flat and 3D transforms, and the interpolation between them,
 * on values worked out by hand. One convention runs through the transform tests: a.concat(b)
 * applies a first, while translate(), scale() and rotate() put their step before what is already
 * there. The later tests build on this, since the interpolation inputs are composed with the same
 * calls. Results are compared within a small tolerance where sines, cosines or roots bring in
 * rounding.
 */
#include "kit/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kit::graphics {
namespace {

// Wide enough for rounding in sines and cosines, yet far below a visible part of a point.
constexpr double kEps = 1e-9;

void expectRectNear(const Rect& actual, const Rect& expected, double eps = kEps) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, eps);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, eps);
  EXPECT_NEAR(actual.size.width, expected.size.width, eps);
  EXPECT_NEAR(actual.size.height, expected.size.height, eps);
}

// Comparing the 16 elements one by one makes a failure name the element that is off.
void expectTransformNear(const Transform3D& actual, const Transform3D& expected, double eps = 1e-9) {
  auto a = actual.values(), e = expected.values();
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(a[i], e[i], eps) << "element " << i;
}

// An inset takes dx from both sides, so the width shrinks by twice dx. With dx = 16 a width of 30
// would become -2; the result is then a zero-size rectangle at the old centre, (25, 40), not one
// with a negative size. A width of -30 from x = 10 is first read as -20 to 10, and an inset of 1
// gives x = -19 and width 28.
TEST(RectTest, InsetShrinksGrowsAndCollapses) {
  struct Case {
    Rect rect;
    double dx, dy;
    Rect expected;
  } cases[] = {
      {{0, 0, 58, 58}, 1, 1, {1, 1, 56, 56}},        // a popped bubble's image
      {{10, 20, 30, 40}, -5, -2, {5, 18, 40, 44}},   // negative values grow
      {{10, 20, 30, 40}, 0, 10, {10, 30, 30, 20}},
      {{10, 20, 30, 40}, 16, 0, {25, 40, 0, 0}},     // past its width: empty at the centre
      {{10, 20, -30, 40}, 1, 1, {-19, 21, 28, 38}},  // negative sizes are read standardized
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "inset " << c.dx << ", " << c.dy);
    expectRectNear(c.rect.inset(c.dx, c.dy), c.expected);
  }
  EXPECT_TRUE(Rect(10, 20, 30, 40).inset(16, 0).isEmpty());
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: here x runs
// from 3 up to but not including 61, and y from 44 up to 102. Rectangles side by side therefore
// never both contain a point on their shared edge.
TEST(RectTest, ContainsIsHalfOpen) {
  Rect r(3, 44, 58, 58);
  struct Case {
    Point p;
    bool inside;
  } cases[] = {{{3, 44}, true},    {{60.999, 101.999}, true}, {{61, 50}, false}, {{10, 102}, false},
               {{2.999, 50}, false}, {{32, 43.999}, false},   {{32, 73}, true}};
  for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << ", " << c.p.y;
  // With no width, even a point on its own left edge is outside.
  EXPECT_FALSE(Rect(0, 0, 0, 10).contains({0, 5}));
}

TEST(RectTest, IntersectionAndUnion) {
  Rect a(0, 0, 10, 10), b(5, 5, 10, 10), apart(20, 20, 5, 5), touching(10, 0, 5, 10);
  expectRectNear(a.intersection(b), {5, 5, 5, 5});
  EXPECT_TRUE(a.intersects(b));
  EXPECT_FALSE(a.intersects(apart));
  EXPECT_TRUE(a.intersection(apart).isEmpty());
  // The two share only the line x = 10, which has no area, so they do not intersect.
  EXPECT_FALSE(a.intersects(touching));
  expectRectNear(a.unionWith(b), {0, 0, 15, 15});
  // An empty rectangle does not pull the union towards its origin (dirty areas start empty).
  expectRectNear(Rect().unionWith(b), b);
  expectRectNear(b.unionWith(Rect()), b);
  EXPECT_EQ(a.offset(3, -2), Rect(3, -2, 10, 10));
  EXPECT_DOUBLE_EQ(Rect(10, 20, 30, 40).midX(), 25);
  EXPECT_DOUBLE_EQ(Rect(10, 20, 30, 40).maxY(), 60);
}

// Scaling first takes (1, 1) to (2, 3) and then to (12, 3); moving first takes it to (11, 1) and
// then to (22, 3). The difference shows which step ran first.
TEST(AffineTransformTest, ConcatAppliesTheFirstOneFirst) {
  auto scale = AffineTransform::makeScale(2, 3);
  auto move = AffineTransform::makeTranslation(10, 0);
  Point p = scale.concat(move).apply({1, 1});
  EXPECT_NEAR(p.x, 12, kEps);
  EXPECT_NEAR(p.y, 3, kEps);
  p = move.concat(scale).apply({1, 1});
  EXPECT_NEAR(p.x, 22, kEps);
  EXPECT_NEAR(p.y, 3, kEps);
  // translate()/scale() put the new step before the existing transform.
  p = scale.translate(10, 0).apply({1, 1});
  EXPECT_NEAR(p.x, 22, kEps);
  EXPECT_TRUE(AffineTransform{}.isIdentity());
  EXPECT_FALSE(move.isIdentity());
}

// A quarter turn sends (x, y) to (-y, x). The far corner (20, 10) lands on (-10, 20), so the box
// around the turned rectangle starts at x = -10 and swaps width and height.
TEST(AffineTransformTest, RotationTurnsXTowardsY) {
  auto quarter = AffineTransform::makeRotation(std::numbers::pi / 2);
  Point p = quarter.apply({1, 0});
  EXPECT_NEAR(p.x, 0, kEps);
  EXPECT_NEAR(p.y, 1, kEps);
  // The bounding box of a turned rectangle.
  expectRectNear(quarter.apply(Rect(0, 0, 20, 10)), {-10, 0, 10, 20});
  // At 45 degrees the corners, at a distance of sqrt(2) from the centre, lie on the axes, so the
  // box reaches that far each way.
  expectRectNear(AffineTransform::makeRotation(std::numbers::pi / 4).apply(Rect(-1, -1, 2, 2)),
                 {-std::sqrt(2.0), -std::sqrt(2.0), 2 * std::sqrt(2.0), 2 * std::sqrt(2.0)});
}

TEST(AffineTransformTest, InvertedUndoesAndSingularStaysPut) {
  // Uneven scale, turn and move together, so that no element of the matrix is left at a trivial
  // value.
  auto t = AffineTransform::makeScale(0.4, 1.5).rotate(0.3).translate(160, 207);
  auto back = t.concat(t.inverted());
  EXPECT_NEAR(back.a, 1, kEps);
  EXPECT_NEAR(back.b, 0, kEps);
  EXPECT_NEAR(back.c, 0, kEps);
  EXPECT_NEAR(back.d, 1, kEps);
  EXPECT_NEAR(back.tx, 0, kEps);
  EXPECT_NEAR(back.ty, 0, kEps);
  Point p = t.inverted().apply(t.apply({7, -3}));
  EXPECT_NEAR(p.x, 7, kEps);
  EXPECT_NEAR(p.y, -3, kEps);
  // A zero scale loses x for good and has no inverse; inverted() then returns the transform
  // unchanged, so callers must not count on the round trip.
  auto flat = AffineTransform::makeScale(0, 1);
  EXPECT_EQ(flat.inverted(), flat);
}

TEST(Transform3DTest, RotateAboutZMatchesTheFlatRotation) {
  Transform3D wiggle = Transform3D{}.rotate(0.2, 0, 0, 1);
  auto flat = AffineTransform::makeRotation(0.2);
  EXPECT_NEAR(wiggle.affine().a, flat.a, kEps);
  EXPECT_NEAR(wiggle.affine().b, flat.b, kEps);
  EXPECT_NEAR(wiggle.affine().c, flat.c, kEps);
  EXPECT_NEAR(wiggle.affine().d, flat.d, kEps);
  EXPECT_TRUE(wiggle.isAffine());
  EXPECT_FALSE(wiggle.isIdentity());
  // rotate() turns in the transform's own space: the rotation comes before the existing scale.
  Transform3D scaled = Transform3D::fromAffine(AffineTransform::makeScale(2, 1));
  AffineTransform turned = scaled.rotate(std::numbers::pi / 2, 0, 0, 1).affine();
  Point p = turned.apply({1, 0});  // (1,0) -> (0,1) by the turn, then x doubled: stays (0,1)
  EXPECT_NEAR(p.x, 0, kEps);
  EXPECT_NEAR(p.y, 1, kEps);
  p = turned.apply({0, 1});  // (0,1) -> (-1,0) -> (-2,0)
  EXPECT_NEAR(p.x, -2, kEps);
  EXPECT_NEAR(p.y, 0, kEps);
  // An axis of zero length gives no direction to turn about; the result is the identity instead of
  // a division by zero.
  EXPECT_TRUE(Transform3D::makeRotation(1, 0, 0, 0).isIdentity());
  EXPECT_EQ(Transform3D::fromAffine(AffineTransform::makeTranslation(3, 4)).affine(),
            AffineTransform::makeTranslation(3, 4));
}

TEST(InterpolationTest, ScaleAndRotationMoveEvenly) {
  auto small = AffineTransform::makeScale(0.4, 0.4), big = AffineTransform::makeScale(1.5, 1.5);
  auto half = interpolate(small, big, 0.5);
  EXPECT_NEAR(half.a, 0.95, kEps);
  EXPECT_NEAR(half.d, 0.95, kEps);
  EXPECT_NEAR(half.b, 0, kEps);
  auto quarterTurn = interpolate(AffineTransform{}, AffineTransform::makeRotation(0.2), 0.25);
  EXPECT_NEAR(std::atan2(quarterTurn.b, quarterTurn.a), 0.05, kEps);
  EXPECT_NEAR(std::hypot(quarterTurn.a, quarterTurn.b), 1, kEps);  // no shrinking on the way

  auto half3D = interpolate(Transform3D::fromAffine(small), Transform3D::fromAffine(big), 0.5);
  EXPECT_NEAR(half3D.m11, 0.95, kEps);
  EXPECT_NEAR(half3D.m22, 0.95, kEps);
  auto turn3D = interpolate(Transform3D{}, Transform3D{}.rotate(0.2, 0, 0, 1), 0.5);
  expectTransformNear(turn3D, Transform3D::makeRotation(0.1, 0, 0, 1));
  // The shorter way round: from +170 to -170 degrees passes 180, not 0.
  double a = 170 * std::numbers::pi / 180;
  auto across = interpolate(AffineTransform::makeRotation(a), AffineTransform::makeRotation(-a), 0.5);
  // A half turn may come out as +pi or -pi depending on rounding, so only its size is compared.
  EXPECT_NEAR(std::abs(std::atan2(across.b, across.a)), std::numbers::pi, 1e-9);

  // The y value moves a quarter of the way from 480 to 184: 480 - 0.25 x 296 = 406.
  Rect r = interpolate(Rect(0, 480, 320, 61), Rect(0, 184, 320, 61), 0.25);
  EXPECT_NEAR(r.origin.y, 406, kEps);
  Point c = interpolate(Point{0, 0}, Point{10, -20}, 0.5);
  EXPECT_NEAR(c.x, 5, kEps);
  EXPECT_NEAR(c.y, -10, kEps);
}

TEST(InterpolationTest, ThreeDTransformsDecomposeAndRecomposeExactly) {
  Transform3D perspective;
  // This element holds the perspective, so the cases that include it need more than a scale, a
  // turn and a move to be rebuilt.
  perspective.m34 = -1.0 / 500;
  const Transform3D cases[] = {
      Transform3D::makeRotation(0.7, 0, 1, 0),
      Transform3D::makeRotation(-1.2, 1, 0, 0).concat(perspective),
      Transform3D::makeScale(2, 0.5, 1).rotate(0.4, 1, 1, 0).translate(10, -4, 3),
      Transform3D::makeRotation(2.5, 0, 0, 1).concat(Transform3D::makeTranslation(5, 6, 0)).concat(perspective),
  };
  for (const auto& t : cases) {
    // An interpolation between a transform and a slight variation lands on each end exactly.
    Transform3D other = t.concat(Transform3D::makeTranslation(1, 0, 0));
    // (Quaternion components come out of square roots, so small ones carry ~1e-8 of rounding.)
    expectTransformNear(interpolate(t, other, 0.0), t, 1e-7);
    // Here t is the second argument, so this checks the far end as the check before it does the
    // near end.
    expectTransformNear(interpolate(other, t, 1.0), t, 1e-7);
  }
  // Halfway between no turn and a turn about y is half the turn.
  expectTransformNear(interpolate(Transform3D::makeRotation(0, 0, 1, 0).concat(perspective),
                                  Transform3D::makeRotation(1.0, 0, 1, 0).concat(perspective), 0.5),
                      Transform3D::makeRotation(0.5, 0, 1, 0).concat(perspective), 1e-7);
}

}  // namespace
}  // namespace kit::graphics
