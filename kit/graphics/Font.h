#pragma once
// A font by the game's name and a size in points. The game's names ("SignPainter-HouseBrush",
// "DBLCDTempBlack", and "System" / "System-Bold" for the system fonts) are mapped to installed font
// families by the bundle's fonts.json:
//   {"SignPainter-HouseBrush": {"family": "Dancing Script", "weight": "bold"}, ...}
// A name that is not in the map, or whose family is not installed, falls back to the system font (one
// log line per name), never to nothing. A font of N points is N points tall on every canvas.
// Main thread only.

#include <string>
#include <string_view>
#include <utility>

#include "kit/graphics/Geometry.h"

namespace kit::graphics {

class Font {
 public:
  // The system font at 17 points.
  Font();

  static Font fontWithName(std::string_view name, double size);
  static Font systemFontOfSize(double size);
  static Font boldSystemFontOfSize(double size);

  // The name asked for ("System" and "System-Bold" for the system fonts).
  const std::string& name() const { return _name; }
  double pointSize() const { return _pointSize; }
  // The installed family and weight that draw it.
  const std::string& family() const { return _family; }
  bool bold() const { return _bold; }
  // True when the name could not be honoured and the system font stands in.
  bool isFallback() const { return _fallback; }
  // The size the installed face is drawn at: the point size times the font map's "scale" for this
  // name (a stand-in face wider than the one the game was laid out for is drawn smaller).
  double renderedSize() const { return _pointSize * _sizeScale; }

  // The height of one line box, in points.
  double lineHeight() const;
  // The size of TEXT laid out on one line, with no width limit.
  Size sizeWithText(std::string_view text) const;
  // The size of TEXT wrapped at word boundaries to WIDTH (all lines, no height limit).
  Size sizeWithText(std::string_view text, double width) const;

  Font withSize(double size) const;

  friend bool operator==(const Font&, const Font&) = default;

 private:
  Font(std::string name, double size, std::string family, bool bold, bool fallback, double sizeScale = 1.0)
      : _name(std::move(name)),
        _pointSize(size),
        _family(std::move(family)),
        _bold(bold),
        _fallback(fallback),
        _sizeScale(sizeScale) {}

  std::string _name;
  double _pointSize = 17;
  std::string _family;
  bool _bold = false;
  bool _fallback = false;
  double _sizeScale = 1.0;
};

}  // namespace kit::graphics
