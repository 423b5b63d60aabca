#pragma once
// The drawing interface that views draw with, in points (origin top-left, y down). It is an interface
// so that another back end (a browser canvas, say) can stand behind it; CairoCanvas is the first.
//
// State that save()/restore() keep: the transform, the clip, the fill colour, the global alpha and the
// shadow. The fill colour stays in force for fills and text until it is changed (or restored).
// Drawing a null image draws nothing. Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"

namespace kit::graphics {

class Image;

enum class BlendMode { Normal = 0 };

// Only WordWrap and Clip behave differently; the others draw as Clip.
enum class LineBreakMode {
  WordWrap = 0,
  CharacterWrap = 1,
  Clip = 2,
  HeadTruncation = 3,
  TailTruncation = 4,
  MiddleTruncation = 5
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

// What a text draw put where, for the test harness and the replay trace.
struct DrawnText {
  std::string text;
  // The box of the lines drawn (before clipping), in the canvas's root points: after the current
  // transform, before the canvas's own pixel scale.
  Rect rect;
  // The rectangle the caller gave (for text at a point: the line box), in root points as well.
  Rect layoutRect;
  std::string fontName;
  double fontSize = 0;
  Color color;  // the fill colour in force, without the global alpha
  bool atPoint = false;
};

class Canvas {
 public:
  virtual ~Canvas();

  virtual void save() = 0;
  // A restore without a matching save is ignored.
  virtual void restore() = 0;

  virtual void translate(double tx, double ty) = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void rotate(double radians) = 0;
  // T is applied to what is drawn before the current transform.
  virtual void concat(const AffineTransform& t) = 0;
  // From the current user space to the canvas's root points.
  virtual AffineTransform currentTransform() const = 0;
  // Narrows the clip to RECT (in the current user space).
  virtual void clipToRect(const Rect& rect) = 0;

  virtual void setFillColor(const Color& color) = 0;
  virtual Color fillColor() const = 0;
  virtual void fillRect(const Rect& rect) = 0;
  // Makes RECT transparent (ignores colour, alpha and shadow).
  virtual void clearRect(const Rect& rect) = 0;

  // A multiplier for everything drawn after it, 0..1.
  virtual void setAlpha(double alpha) = 0;
  virtual double alpha() const = 0;

  // IMAGE scaled into RECT; a stretchable image keeps its caps. ALPHA multiplies the global alpha.
  virtual void drawImageInRect(const Image* image, const Rect& rect, BlendMode mode = BlendMode::Normal,
                               double alpha = 1.0) = 0;
  // IMAGE at its natural size in points with its top-left corner at POINT.
  virtual void drawImageAtPoint(const Image* image, Point point) = 0;

  // Text in the fill colour, from the rectangle's top. Clip (and every mode but WordWrap): one line,
  // aligned in the rectangle (a wider line overflows on both sides when centred, to the left when
  // right-aligned) and clipped at the rectangle's edges; TailTruncation first shortens a line wider
  // than the rectangle to fit, ending it in an ellipsis (Truncation.h). WordWrap: wrapped at word
  // boundaries to the width, each line aligned; lines that do not fit above the bottom are not drawn
  // (the first line always is). Returns the size of what was laid out: the widest line (at most the
  // rectangle's width) and the height of the lines drawn.
  virtual Size drawTextInRect(std::string_view utf8, const Rect& rect, const Font& font,
                              LineBreakMode lineBreakMode = LineBreakMode::WordWrap,
                              TextAlignment alignment = TextAlignment::Left) = 0;
  // One line, no width limit, POINT at the top-left corner of the line box. Returns its size.
  virtual Size drawTextAtPoint(std::string_view utf8, Point point, const Font& font) = 0;

  // A shadow under everything drawn until clearShadow() or the restore of an enclosing save(). OFFSET
  // is in root points, y down and not turned by the current transform, so (0, -2) puts the shadow two
  // points above; BLUR is the blur radius in points (0: a sharp copy).
  virtual void setShadow(Size offset, double blur, const Color& color) = 0;
  virtual void clearShadow() = 0;

  // Called for every text draw, with where the text went. One observer per canvas; an empty function
  // removes it.
  void setTextObserver(std::function<void(const DrawnText&)> observer) { _textObserver = std::move(observer); }

 protected:
  bool hasTextObserver() const { return static_cast<bool>(_textObserver); }
  void reportText(const DrawnText& text) const {
    if (_textObserver) _textObserver(text);
  }

 private:
  std::function<void(const DrawnText&)> _textObserver;
};

// Saves the canvas state for the length of a scope.
class CanvasStateSaver {
 public:
  explicit CanvasStateSaver(Canvas& canvas) : _canvas(canvas) { _canvas.save(); }
  ~CanvasStateSaver() { _canvas.restore(); }
  CanvasStateSaver(const CanvasStateSaver&) = delete;
  CanvasStateSaver& operator=(const CanvasStateSaver&) = delete;

 private:
  Canvas& _canvas;
};

}  // namespace kit::graphics
