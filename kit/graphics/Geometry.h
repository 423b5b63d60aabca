#pragma once
// Points, sizes, rectangles and transforms in points: origin at the top-left corner, y growing
// downwards. Angles are in radians; a positive angle turns clockwise on screen (x towards y).

#include <array>

namespace kit::graphics {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

  // Edges hold for rectangles of negative size too (they are read as if standardized).
  double minX() const;
  double maxX() const;
  double midX() const { return origin.x + size.width / 2; }
  double minY() const;
  double maxY() const;
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return size.width < 0 ? -size.width : size.width; }
  double height() const { return size.height < 0 ? -size.height : size.height; }
  Point center() const { return {midX(), midY()}; }

  // The same area with a non-negative size.
  Rect standardized() const;
  // Shrinks by dx on the left and on the right and by dy at the top and at the bottom; negative values
  // grow it. A rectangle inset past its size is empty (zero size) at its centre.
  Rect inset(double dx, double dy) const;
  Rect offset(double dx, double dy) const { return {{origin.x + dx, origin.y + dy}, size}; }
  // Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not.
  bool contains(Point p) const;
  // True when the two share an area (touching edges do not count).
  bool intersects(const Rect& other) const;
  // The shared area, or an empty rectangle at the origin when there is none.
  Rect intersection(const Rect& other) const;
  // The smallest rectangle holding both; an empty rectangle (zero width or height) does not count.
  Rect unionWith(const Rect& other) const;
  bool isEmpty() const { return size.width == 0 || size.height == 0; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform makeRotation(double radians);
  static AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

  // This transform first, then OTHER.
  AffineTransform concat(const AffineTransform& other) const;
  // OTHER-made transforms applied before this one (translate, then this), so a view's transform
  // chain reads in the order it was built.
  AffineTransform translate(double dx, double dy) const { return makeTranslation(dx, dy).concat(*this); }
  AffineTransform scale(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
  AffineTransform rotate(double radians) const { return makeRotation(radians).concat(*this); }
  // The inverse; a singular transform is returned unchanged.
  AffineTransform inverted() const;
  double determinant() const { return a * d - b * c; }

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The bounding box of the transformed rectangle.
  Rect apply(const Rect& r) const;
  bool isIdentity() const;

  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

inline AffineTransform concat(const AffineTransform& first, const AffineTransform& then) { return first.concat(then); }

// A 4x4 transform for layers, row-vector convention: [x y z 1] * M; m41, m42, m43 translate.
struct Transform3D {
  double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

  // A rotation by ANGLE about the axis (x, y, z); a zero axis gives the identity.
  static Transform3D makeRotation(double angle, double x, double y, double z);
  static Transform3D makeScale(double sx, double sy, double sz);
  static Transform3D makeTranslation(double tx, double ty, double tz);
  static Transform3D fromAffine(const AffineTransform& t);

  // This transform first, then OTHER.
  Transform3D concat(const Transform3D& other) const;
  // This transform with a rotation applied before it (the rotation happens in this transform's space).
  Transform3D rotate(double angle, double x, double y, double z) const;
  Transform3D scale(double sx, double sy, double sz) const;
  Transform3D translate(double tx, double ty, double tz) const;

  // The part that acts on the drawing plane (z = 0), as used for drawing.
  AffineTransform affine() const { return {m11, m12, m21, m22, m41, m42}; }
  bool isAffine() const;
  bool isIdentity() const;

  std::array<double, 16> values() const;
  static Transform3D fromValues(const std::array<double, 16>& v);

  friend bool operator==(const Transform3D&, const Transform3D&) = default;
};

// Linear interpolation from A (t = 0) to B (t = 1); T outside [0, 1] extrapolates.
double interpolate(double a, double b, double t);
Point interpolate(Point a, Point b, double t);
Size interpolate(Size a, Size b, double t);
Rect interpolate(const Rect& a, const Rect& b, double t);
// Transforms interpolate their parts: translation, scale and shear linearly, rotation by angle (the
// shorter way round), so a scale 0.4 -> 1.5 passes 0.95 halfway and a turn of 0.2 rad turns evenly.
AffineTransform interpolate(const AffineTransform& a, const AffineTransform& b, double t);
// 3D transforms decompose into translation, scale, shear, perspective and a rotation quaternion
// (interpolated along the great arc). A transform that cannot be decomposed (singular) switches from
// A to B at t = 0.5.
Transform3D interpolate(const Transform3D& a, const Transform3D& b, double t);

}  // namespace kit::graphics
