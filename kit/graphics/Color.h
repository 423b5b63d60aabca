#pragma once
// A colour as red, green, blue and alpha components from 0 to 1, not premultiplied.

namespace kit::graphics {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;

  static Color colorWithRed(double red, double green, double blue, double alpha) { return {red, green, blue, alpha}; }
  static Color colorWithWhite(double white, double alpha) { return {white, white, white, alpha}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  static Color blackColor() { return {0, 0, 0, 1}; }
  static Color clearColor() { return {0, 0, 0, 0}; }
  static Color darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
  static Color lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
  static Color grayColor() { return colorWithWhite(0.5, 1); }
  static Color brownColor() { return {0.6, 0.4, 0.2, 1}; }
  static Color orangeColor() { return {1, 0.5, 0, 1}; }
  // The dark slate behind a flipped-over screen.
  static Color viewFlipsideBackgroundColor() { return {0.12, 0.13, 0.15, 1}; }

  Color withAlpha(double a) const { return {red, green, blue, a}; }
  // Each component within TOLERANCE of the other's.
  bool isClose(const Color& other, double tolerance) const;

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace kit::graphics
