#include "kit/ui/TextField.h"

#include "kit/ui/Backend.h"
#include "kit/foundation/utf16.h"
#include "kit/ui/Application.h"
#include "kit/ui/GraphicsContext.h"

namespace kit::ui {

using graphics::Rect;

namespace {
TextField* gFirstResponder = nullptr;

void textInputChanged(bool active) {
  if (auto* backend = Application::sharedApplication().backend()) backend->textInputChanged(active);
}
}  // namespace

TextField::TextField(Rect frame) : View(frame) {}

TextField::~TextField() {
  if (gFirstResponder == this) {
    gFirstResponder = nullptr;
    textInputChanged(false);
  }
}

void TextField::setText(std::string text) {
  _text = std::move(text);
  setNeedsDisplay();
}
void TextField::setPlaceholder(std::string placeholder) {
  _placeholder = std::move(placeholder);
  setNeedsDisplay();
}
void TextField::setFont(graphics::Font font) {
  _font = std::move(font);
  setNeedsDisplay();
}
void TextField::setTextColor(graphics::Color color) {
  _textColor = color;
  setNeedsDisplay();
}
void TextField::setTextAlignment(graphics::TextAlignment alignment) {
  _alignment = alignment;
  setNeedsDisplay();
}

TextField* TextField::firstResponder() { return gFirstResponder; }
bool TextField::isFirstResponder() const { return gFirstResponder == this; }

bool TextField::becomeFirstResponder() {
  if (gFirstResponder == this) return true;
  if (gFirstResponder) gFirstResponder->resignFirstResponder();
  gFirstResponder = this;
  setNeedsDisplay();
  textInputChanged(true);
  return true;
}

bool TextField::resignFirstResponder() {
  if (gFirstResponder != this) return true;
  gFirstResponder = nullptr;
  setNeedsDisplay();
  textInputChanged(false);
  return true;
}

void TextField::insertText(const std::string& text) {
  TextRange range{utf16::length(_text), 0};
  if (_delegate && !_delegate->textFieldShouldChangeCharactersInRange(*this, range, text)) return;
  setText(utf16::replace(_text, range.location, range.length, text));
}

void TextField::deleteBackward() {
  std::size_t length = utf16::length(_text);
  if (length == 0) return;
  std::size_t keep = utf16::length(utf16::prefix(_text, length - 1));
  TextRange range{keep, length - keep};
  if (_delegate && !_delegate->textFieldShouldChangeCharactersInRange(*this, range, "")) return;
  setText(utf16::replace(_text, range.location, range.length, ""));
}

void TextField::returnKey() {
  auto keep = shared_from_this();
  if (_delegate) _delegate->textFieldShouldReturn(*this);
}

void TextField::touchesBegan(const TouchSet&, const Event*) { becomeFirstResponder(); }

void TextField::drawRect(Rect) {
  auto* canvas = currentContext();
  if (!canvas) return;
  Rect b = bounds();
  graphics::CanvasStateSaver saver(*canvas);
  canvas->clipToRect(b);
  double lineHeight = _font.lineHeight();
  Rect line(b.minX(), b.minY() + (b.height() - lineHeight) / 2, b.width(), lineHeight);
  bool showPlaceholder = _text.empty();
  const std::string& shown = showPlaceholder ? _placeholder : _text;
  canvas->setFillColor(showPlaceholder ? graphics::Color::colorWithWhite(0.7, 1) : _textColor);
  graphics::Size used{0, lineHeight};
  if (!shown.empty()) used = canvas->drawTextInRect(shown, line, _font, graphics::LineBreakMode::Clip, _alignment);
  if (isFirstResponder()) {
    double width = showPlaceholder ? 0 : std::min(used.width, b.width());
    double x = line.minX() + width;
    if (_alignment == graphics::TextAlignment::Center) x = line.midX() + width / 2;
    if (_alignment == graphics::TextAlignment::Right) x = line.maxX();
    canvas->setFillColor(graphics::Color::colorWithRed(0.26, 0.42, 0.95, 1));
    canvas->fillRect(Rect(std::min(x, b.maxX() - 2), line.minY() + 1, 2, lineHeight - 2));
  }
}

}  // namespace kit::ui
