#pragma once
// One line of text, vertically centred in the label's bounds. Labels take no touches by default.

#include <optional>
#include <string>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

namespace kit::ui {

class Label : public View {
 public:
  explicit Label(graphics::Rect frame = {});

  const std::string& text() const { return _text; }
  void setText(std::string text);
  const graphics::Font& font() const { return _font; }
  void setFont(graphics::Font font);
  graphics::Color textColor() const { return _textColor; }
  void setTextColor(graphics::Color color);
  graphics::TextAlignment textAlignment() const { return _alignment; }
  void setTextAlignment(graphics::TextAlignment alignment);
  // A sharp shadow (no blur) at the offset, when a shadow colour is set.
  std::optional<graphics::Color> shadowColor() const { return _shadowColor; }
  void setShadowColor(graphics::Color color);
  graphics::Size shadowOffset() const { return _shadowOffset; }
  void setShadowOffset(graphics::Size offset);

  void drawRect(graphics::Rect rect) override;
  // Draws the text into RECT of CANVAS as the label does (used by buttons for their titles).
  void drawTextInRect(graphics::Canvas& canvas, graphics::Rect rect) const;

 private:
  std::string _text;
  graphics::Font _font;
  graphics::Color _textColor = graphics::Color::blackColor();
  graphics::TextAlignment _alignment = graphics::TextAlignment::Left;
  std::optional<graphics::Color> _shadowColor;
  graphics::Size _shadowOffset{0, -1};
};

}  // namespace kit::ui
