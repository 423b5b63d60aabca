/*
 * Does the arithmetic for rectangles and for 2D and 4x4 transforms, and blends between two of them
 * at a given t. Points are row vectors, so in a product the left matrix acts first. To blend
 * transforms, interpolate() splits each into parts, mixes the parts and multiplies them back
 * together: decompose2D() and recompose2D() serve the flat ones, decompose() and recompose() the
 * others. The two halves of a pair must agree on signs and on the order of the factors, so they
 * have to be changed together.
 */
#include "kit/graphics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit::graphics {

// ---- Rect ----

double Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
double Rect::maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
double Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
double Rect::maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }

Rect Rect::standardized() const { return {minX(), minY(), width(), height()}; }

// If either axis runs out, both collapse: a 10 by 100 rectangle inset by (6, 1) gets w = -2 and
// comes back with zero size at its centre.
Rect Rect::inset(double dx, double dy) const {
  Rect r = standardized();
  double w = r.size.width - 2 * dx;
  double h = r.size.height - 2 * dy;
  if (w < 0 || h < 0) return {r.midX(), r.midY(), 0, 0};
  return {r.origin.x + dx, r.origin.y + dy, w, h};
}

bool Rect::contains(Point p) const {
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

Rect Rect::intersection(const Rect& other) const {
  double x0 = std::max(minX(), other.minX());
  double y0 = std::max(minY(), other.minY());
  double x1 = std::min(maxX(), other.maxX());
  double y1 = std::min(maxY(), other.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const {
  // Empty rectangles are dropped so that a default Rect can start a running union without pulling
  // it to the origin. When both are empty the result is this one, standardized.
  if (other.isEmpty()) return standardized();
  if (isEmpty()) return other.standardized();
  double x0 = std::min(minX(), other.minX());
  double y0 = std::min(minY(), other.minY());
  double x1 = std::max(maxX(), other.maxX());
  double y1 = std::max(maxY(), other.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

// ---- AffineTransform ----

AffineTransform AffineTransform::makeRotation(double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

// The old translation goes through o's linear part as well: moving by 10 and then scaling by 2
// gives tx = 10 * 2 + 0 = 20.
AffineTransform AffineTransform::concat(const AffineTransform& o) const {
  return {a * o.a + b * o.c,           a * o.b + b * o.d,
          c * o.a + d * o.c,           c * o.b + d * o.d,
          tx * o.a + ty * o.c + o.tx,  tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const {
  double det = determinant();
  if (det == 0 || !std::isfinite(det)) return *this;
  // The translation is the old one sent through the inverted linear part and negated. For a scale
  // of 2 with tx = 10, ia is 0.5 and the new tx is -5, so x = 3 goes to 16 and back to 3.
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Rect AffineTransform::apply(const Rect& r) const {
  Rect s = r.standardized();
  Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool AffineTransform::isIdentity() const { return *this == AffineTransform{}; }

// ---- Transform3D ----

namespace {

using Mat = std::array<std::array<double, 4>, 4>;

Mat toMat(const Transform3D& t) {
  auto v = t.values();
  Mat m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = v[static_cast<std::size_t>(i * 4 + j)];
  return m;
}

Transform3D fromMat(const Mat& m) {
  std::array<double, 16> v;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) v[static_cast<std::size_t>(i * 4 + j)] = m[i][j];
  return Transform3D::fromValues(v);
}

Mat multiply(const Mat& x, const Mat& y) {
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += x[i][k] * y[k][j];
      r[i][j] = s;
    }
  return r;
}

Mat identityMat() { return toMat(Transform3D{}); }

double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

double determinant(const Mat& m) {
  double det = 0;
  for (int j = 0; j < 4; ++j) {
    int c[3], n = 0;
    for (int k = 0; k < 4; ++k)
      if (k != j) c[n++] = k;
    double minor = det3(m[1][c[0]], m[1][c[1]], m[1][c[2]], m[2][c[0]], m[2][c[1]], m[2][c[2]], m[3][c[0]],
                        m[3][c[1]], m[3][c[2]]);
    det += ((j % 2) ? -1 : 1) * m[0][j] * minor;
  }
  return det;
}

// Gauss-Jordan with partial pivoting; false when singular.
bool inverse(const Mat& m, Mat& out) {
  Mat a = m;
  out = identityMat();
  for (int col = 0; col < 4; ++col) {
    // The largest remaining entry of the column becomes the pivot, which limits rounding errors
    // and gets past a zero on the diagonal. On a false return out is left half worked.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    if (std::abs(a[pivot][col]) < 1e-12) return false;
    std::swap(a[col], a[pivot]);
    std::swap(out[col], out[pivot]);
    double p = a[col][col];
    for (int k = 0; k < 4; ++k) {
      a[col][k] /= p;
      out[col][k] /= p;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      // f is copied out first because the loop sets a[r][col] itself to zero on the way. Each step
      // on a is repeated on out, which turns the identity into the inverse.
      double f = a[r][col];
      for (int k = 0; k < 4; ++k) {
        a[r][k] -= f * a[col][k];
        out[r][k] -= f * out[col][k];
      }
    }
  }
  return true;
}

using Vec3 = std::array<double, 3>;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 combine(const Vec3& a, const Vec3& b, double sa, double sb) {
  return {a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb, a[2] * sa + b[2] * sb};
}

struct Decomposed {
  Vec3 translate{}, scale{}, skew{};
  std::array<double, 4> perspective{};
  std::array<double, 4> quaternion{};  // x, y, z, w
};

// The usual unmatrix decomposition for row-vector matrices (translation in the last row):
// M = perspective * translate * rotate * skew * scale, read right to left on a row vector.
bool decompose(const Transform3D& t, Decomposed& out) {
  Mat m = toMat(t);
  if (m[3][3] == 0) return false;
  // Scaling a homogeneous matrix as a whole does not change where points land, so m44 is brought
  // to 1. A matrix with m44 = 2 comes back from recompose() with its entries halved.
  for (auto& row : m)
    for (auto& v : row) v /= t.m44;

  // persp is the matrix without its perspective column. The determinant check rejects transforms
  // that flatten space, such as a scale of 0 on one axis.
  Mat persp = m;
  for (int i = 0; i < 3; ++i) persp[i][3] = 0;
  persp[3][3] = 1;
  if (std::abs(determinant(persp)) < 1e-12) return false;

  if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0) {
    // The last column of m equals persp times the perspective vector, so the vector is the inverse
    // of persp times that column.
    std::array<double, 4> rhs = {m[0][3], m[1][3], m[2][3], m[3][3]};
    Mat inv;
    if (!inverse(persp, inv)) return false;
    // rhs * transpose(inverse(persp)) as a row vector.
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += rhs[static_cast<std::size_t>(k)] * inv[j][k];
      out.perspective[static_cast<std::size_t>(j)] = s;
    }
  } else {
    out.perspective = {0, 0, 0, 1};
  }

  for (int i = 0; i < 3; ++i) out.translate[static_cast<std::size_t>(i)] = m[3][i];

  Vec3 row[3];
  for (int i = 0; i < 3; ++i) row[i] = {m[i][0], m[i][1], m[i][2]};

  // Gram-Schmidt on the three rows: each is stripped of its share along the earlier ones, which
  // becomes shear, and its remaining length is the scale. The determinant check above rules out a
  // zero first row, so 1 / scale[0] is finite.
  out.scale[0] = length(row[0]);
  row[0] = combine(row[0], row[0], 1 / out.scale[0], 0);
  out.skew[0] = dot(row[0], row[1]);
  row[1] = combine(row[1], row[0], 1.0, -out.skew[0]);
  out.scale[1] = length(row[1]);
  if (out.scale[1] == 0) return false;
  row[1] = combine(row[1], row[1], 1 / out.scale[1], 0);
  // recompose() multiplies the shear by the row's scale again, so the raw dot product is divided
  // by it here.
  out.skew[0] /= out.scale[1];
  out.skew[1] = dot(row[0], row[2]);
  row[2] = combine(row[2], row[0], 1.0, -out.skew[1]);
  out.skew[2] = dot(row[1], row[2]);
  row[2] = combine(row[2], row[1], 1.0, -out.skew[2]);
  out.scale[2] = length(row[2]);
  if (out.scale[2] == 0) return false;
  row[2] = combine(row[2], row[2], 1 / out.scale[2], 0);
  out.skew[1] /= out.scale[2];
  out.skew[2] /= out.scale[2];

  // A negative triple product means the rows mirror, which no quaternion can express. Negating all
  // rows and scales moves the mirror into the scale: makeScale(-1, 1, 1) becomes scale (-1, -1,
  // -1) with a half turn about x.
  if (dot(row[0], cross(row[1], row[2])) < 0) {
    for (int i = 0; i < 3; ++i) {
      out.scale[static_cast<std::size_t>(i)] *= -1;
      for (auto& v : row[i]) v *= -1;
    }
  }

  auto& q = out.quaternion;
  // Rounding can push these sums slightly below zero; the clamp keeps sqrt from giving NaN.
  q[0] = 0.5 * std::sqrt(std::max(1 + row[0][0] - row[1][1] - row[2][2], 0.0));
  q[1] = 0.5 * std::sqrt(std::max(1 - row[0][0] + row[1][1] - row[2][2], 0.0));
  q[2] = 0.5 * std::sqrt(std::max(1 - row[0][0] - row[1][1] + row[2][2], 0.0));
  q[3] = 0.5 * std::sqrt(std::max(1 + row[0][0] + row[1][1] + row[2][2], 0.0));
  // Signs chosen to match the rotation matrix that recompose() builds (w >= 0).
  if (row[2][1] < row[1][2]) q[0] = -q[0];
  if (row[0][2] < row[2][0]) q[1] = -q[1];
  if (row[1][0] < row[0][1]) q[2] = -q[2];
  return true;
}

// Builds the product from the right, starting with perspective and multiplying each further factor
// on the left, so the scale acts first on a point and the perspective last.
Transform3D recompose(const Decomposed& d) {
  Mat m = identityMat();
  for (int i = 0; i < 4; ++i) m[i][3] = d.perspective[static_cast<std::size_t>(i)];
  // Translation times perspective, worked in place, as only the last row changes. i runs to 3 so
  // that m44 picks up its share too.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) m[3][i] += d.translate[static_cast<std::size_t>(j)] * m[j][i];

  double x = d.quaternion[0], y = d.quaternion[1], z = d.quaternion[2], w = d.quaternion[3];
  // The rotation as a row-vector matrix; its rows are the rotated axes found by decompose().
  Mat r = identityMat();
  r[0][0] = 1 - 2 * (y * y + z * z);
  r[0][1] = 2 * (x * y - z * w);
  r[0][2] = 2 * (x * z + y * w);
  r[1][0] = 2 * (x * y + z * w);
  r[1][1] = 1 - 2 * (x * x + z * z);
  r[1][2] = 2 * (y * z - x * w);
  r[2][0] = 2 * (x * z - y * w);
  r[2][1] = 2 * (y * z + x * w);
  r[2][2] = 1 - 2 * (x * x + y * y);
  m = multiply(r, m);

  Mat k = identityMat();
  // Row 2 has to take its share of row 1 before skew[0] alters row 1; otherwise it would also gain
  // skew[2] * skew[0] times row 0.
  if (d.skew[2] != 0) {
    k[2][1] = d.skew[2];
    m = multiply(k, m);
  }
  if (d.skew[1] != 0) {
    k = identityMat();
    k[2][0] = d.skew[1];
    m = multiply(k, m);
  }
  if (d.skew[0] != 0) {
    k = identityMat();
    k[1][0] = d.skew[0];
    m = multiply(k, m);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] *= d.scale[static_cast<std::size_t>(i)];
  return fromMat(m);
}

}  // namespace

// Rodrigues' formula for row vectors, on an axis first brought to length 1. A quarter turn about z
// gives m12 = 1 and m21 = -1, so (1, 0) goes to (0, 1), as with AffineTransform::makeRotation().
Transform3D Transform3D::makeRotation(double angle, double x, double y, double z) {
  double len = std::sqrt(x * x + y * y + z * z);
  if (len == 0) return {};
  x /= len;
  y /= len;
  z /= len;
  double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  Transform3D r;
  r.m11 = t * x * x + c;
  r.m12 = t * x * y + z * s;
  r.m13 = t * x * z - y * s;
  r.m21 = t * x * y - z * s;
  r.m22 = t * y * y + c;
  r.m23 = t * y * z + x * s;
  r.m31 = t * x * z + y * s;
  r.m32 = t * y * z - x * s;
  r.m33 = t * z * z + c;
  return r;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz) {
  Transform3D r;
  r.m11 = sx;
  r.m22 = sy;
  r.m33 = sz;
  return r;
}

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz) {
  Transform3D r;
  r.m41 = tx;
  r.m42 = ty;
  r.m43 = tz;
  return r;
}

Transform3D Transform3D::fromAffine(const AffineTransform& t) {
  Transform3D r;
  r.m11 = t.a;
  r.m12 = t.b;
  r.m21 = t.c;
  r.m22 = t.d;
  r.m41 = t.tx;
  r.m42 = t.ty;
  return r;
}

Transform3D Transform3D::concat(const Transform3D& other) const {
  return fromMat(multiply(toMat(*this), toMat(other)));
}

Transform3D Transform3D::rotate(double angle, double x, double y, double z) const {
  return makeRotation(angle, x, y, z).concat(*this);
}

// The new factor acts on points before the existing transform: on a translation by 10, scale(2, 1,
// 1) takes x = 1 to 2 and then to 12, where the other order would give 22.
Transform3D Transform3D::scale(double sx, double sy, double sz) const { return makeScale(sx, sy, sz).concat(*this); }

Transform3D Transform3D::translate(double tx, double ty, double tz) const {
  return makeTranslation(tx, ty, tz).concat(*this);
}

// The comparisons are exact: a depth scale other than 1, or a tiny leftover in a z entry, sends
// interpolate() down the quaternion path.
bool Transform3D::isAffine() const {
  return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 &&
         m43 == 0 && m44 == 1;
}

bool Transform3D::isIdentity() const { return *this == Transform3D{}; }

std::array<double, 16> Transform3D::values() const {
  return {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
}

Transform3D Transform3D::fromValues(const std::array<double, 16>& v) {
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]};
}

// ---- interpolation ----

double interpolate(double a, double b, double t) { return a + (b - a) * t; }

Point interpolate(Point a, Point b, double t) { return {interpolate(a.x, b.x, t), interpolate(a.y, b.y, t)}; }

Size interpolate(Size a, Size b, double t) {
  return {interpolate(a.width, b.width, t), interpolate(a.height, b.height, t)};
}

Rect interpolate(const Rect& a, const Rect& b, double t) {
  return {interpolate(a.origin, b.origin, t), interpolate(a.size, b.size, t)};
}

namespace {

// The linear part as scale x, then shear, then scale y, then rotation:
// [a b; c d] = [sx 0; m sy] * [cos sin; -sin cos].
struct Affine2DParts {
  double sx, sy, shear, angle, tx, ty;
};

// sx is a length and so never negative; sy carries the sign of the determinant. The second row is
// split along the first row's direction (shear) and at right angles to it (sy): makeScale(2, -3)
// gives sx = 2, angle = 0, shear = 0, sy = -3.
Affine2DParts decompose2D(const AffineTransform& t) {
  Affine2DParts p{};
  p.tx = t.tx;
  p.ty = t.ty;
  p.sx = std::hypot(t.a, t.b);
  if (p.sx == 0) {
    // Degenerate first row: take the rotation from the second one.
    p.angle = std::atan2(-t.c, t.d);
    p.sy = std::hypot(t.c, t.d);
    p.shear = 0;
    return p;
  }
  p.angle = std::atan2(t.b, t.a);
  double cs = std::cos(p.angle), sn = std::sin(p.angle);
  p.shear = t.c * cs + t.d * sn;
  p.sy = -t.c * sn + t.d * cs;
  return p;
}

AffineTransform recompose2D(const Affine2DParts& p) {
  double cs = std::cos(p.angle), sn = std::sin(p.angle);
  return {p.sx * cs, p.sx * sn, p.shear * cs - p.sy * sn, p.shear * sn + p.sy * cs, p.tx, p.ty};
}

}  // namespace

AffineTransform interpolate(const AffineTransform& a, const AffineTransform& b, double t) {
  if (a == b) return a;
  Affine2DParts pa = decompose2D(a), pb = decompose2D(b);
  // A flip (negative determinant) is carried by sy; if only one side flips, interpolating through a
  // 180-degree turn instead would look odd, so the sign simply passes through zero scale.
  double turn = pb.angle - pa.angle;
  while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
  while (turn < -std::numbers::pi) turn += 2 * std::numbers::pi;
  // turn now lies within half a turn either way: from 170 to -170 degrees the raw difference of
  // -340 becomes 20, and halfway the angle is 180.
  Affine2DParts r{interpolate(pa.sx, pb.sx, t),       interpolate(pa.sy, pb.sy, t),
                  interpolate(pa.shear, pb.shear, t), pa.angle + turn * t,
                  interpolate(pa.tx, pb.tx, t),       interpolate(pa.ty, pb.ty, t)};
  return recompose2D(r);
}

Transform3D interpolate(const Transform3D& a, const Transform3D& b, double t) {
  if (a == b) return a;
  if (a.isAffine() && b.isAffine()) return Transform3D::fromAffine(interpolate(a.affine(), b.affine(), t));
  Decomposed da, db;
  if (!decompose(a, da) || !decompose(b, db)) return t < 0.5 ? a : b;
  Decomposed r;
  for (std::size_t i = 0; i < 3; ++i) {
    r.translate[i] = interpolate(da.translate[i], db.translate[i], t);
    r.scale[i] = interpolate(da.scale[i], db.scale[i], t);
    r.skew[i] = interpolate(da.skew[i], db.skew[i], t);
  }
  for (std::size_t i = 0; i < 4; ++i) r.perspective[i] = interpolate(da.perspective[i], db.perspective[i], t);

  auto qa = da.quaternion, qb = db.quaternion;
  double product = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  if (product < 0) {  // the shorter way round
    // A quaternion and its negative are the same rotation, so flipping one changes only the path
    // taken.
    for (auto& v : qb) v = -v;
    product = -product;
  }
  // Rounding can lift the product of two unit quaternions just over 1, where acos gives NaN.
  product = std::min(product, 1.0);
  // Nearly equal rotations would divide by a sine close to zero in w, so the first is used as it
  // is.
  if (product > 1 - 1e-12) {
    r.quaternion = qa;
  } else {
    double theta = std::acos(product);
    // w is sin(t * theta) / sin(theta), and k works out as sin((1 - t) * theta) / sin(theta). For
    // rotations 90 degrees apart theta is 45 degrees, and at t = 0.5 both weights are about 0.541.
    double w = std::sin(t * theta) / std::sqrt(1 - product * product);
    double k = std::cos(t * theta) - product * w;
    for (std::size_t i = 0; i < 4; ++i) r.quaternion[i] = qa[i] * k + qb[i] * w;
  }
  return recompose(r);
}

}  // namespace kit::graphics
