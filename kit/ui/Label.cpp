/*
 * Draws a single line of text with an optional shadow. Each setter stores its value and asks for a
 * redraw, and drawRect hands the current canvas to drawTextInRect, which keeps no state and so can
 * also draw into a canvas and rectangle of the caller's choice.
 */
#include "kit/ui/Label.h"

#include "kit/ui/GraphicsContext.h"

namespace kit::ui {

using graphics::Rect;

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
  _text = std::move(text);
  setNeedsDisplay();
}
void Label::setFont(graphics::Font font) {
  _font = std::move(font);
  setNeedsDisplay();
}
void Label::setTextColor(graphics::Color color) {
  _textColor = color;
  setNeedsDisplay();
}
void Label::setTextAlignment(graphics::TextAlignment alignment) {
  _alignment = alignment;
  setNeedsDisplay();
}
void Label::setShadowColor(graphics::Color color) {
  _shadowColor = color;
  setNeedsDisplay();
}
void Label::setShadowOffset(graphics::Size offset) {
  _shadowOffset = offset;
  setNeedsDisplay();
}

void Label::drawTextInRect(graphics::Canvas& canvas, Rect rect) const {
  if (_text.empty()) return;
  graphics::CanvasStateSaver saver(canvas);
  double lineHeight = _font.lineHeight();
  // A 20-point line in a 40-point rectangle starts 10 points down. A line taller than the
  // rectangle starts above it, and the clip cuts it equally at top and bottom.
  Rect line(rect.minX(), rect.minY() + (rect.height() - lineHeight) / 2, rect.width(), lineHeight);
  canvas.clipToRect(rect);
  if (_shadowColor) canvas.setShadow(_shadowOffset, 0, *_shadowColor);
  canvas.setFillColor(_textColor);
  canvas.drawTextInRect(_text, line, _font, graphics::LineBreakMode::Clip, _alignment);
}

void Label::drawRect(Rect) {
  if (auto* canvas = currentContext()) drawTextInRect(*canvas, bounds());
}

}  // namespace kit::ui
