/*
 * Puts a bar with one key on the key window when a text field starts editing, and takes it off
 * when the field resigns. A touch is a press if it begins on the key and ends on it; sliding off
 * and back between the two only changes the highlight. The press goes to the field that is first
 * responder at that moment, as the bar stores no field.
 */
#include "kit/ui/KeyboardBar.h"

#include "kit/foundation/Bundle.h"
#include "kit/graphics/Shapes.h"
#include "kit/ui/Application.h"
#include "kit/ui/Backend.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewAnimation.h"
#include "kit/ui/Window.h"

namespace kit::ui {

using graphics::Color;
using graphics::Rect;

namespace {

// Weak, so a bar that the window has let go of may be gone; the next field then builds a new one.
std::weak_ptr<KeyboardBar> gBar;

const char* titleKey(ReturnKeyType type) {
  switch (type) {
    case ReturnKeyType::Go: return "Go";
    case ReturnKeyType::Next: return "Next";
    case ReturnKeyType::Search: return "Search";
    case ReturnKeyType::Send: return "Send";
    case ReturnKeyType::Done: return "Done";
    case ReturnKeyType::Default: break;
  }
  return "Return";
}

const Color kBarColor = Color::colorWithRed(0.82, 0.84, 0.87, 1);
const Color kHairline = Color::colorWithRed(0.62, 0.64, 0.68, 1);
const Color kKeyColor = Color::colorWithRed(0.0, 0.46, 0.96, 1);
const Color kKeyPressedColor = Color::colorWithRed(0.0, 0.33, 0.72, 1);
constexpr double kKeyInset = 6;  // above and below the drawn key; the whole height takes the tap

}  // namespace

void KeyboardBar::fieldBecameFirstResponder(TextField& field) {
  Window* window = Window::keyWindow();
  auto* backend = Application::sharedApplication().backend();
  if (!window || (backend && backend->keyboardHasReturnKey())) {
    // Without a window to stand in, or beside a keyboard with its own return key, a bar left from
    // before must go too.
    fieldResigned();
    return;
  }
  auto bar = gBar.lock();
  if (!bar) {
    bar = std::make_shared<KeyboardBar>();
    gBar = bar;
  }
  bar->setKeyTitle(foundation::Bundle::mainBundle().localizedStringForKey(titleKey(field.returnKeyType())));
  // The bar stands where it belongs at once, even when the field comes in an animation block.
  ViewAnimation::performWithoutAnimation([&] {
    Rect screen = Screen::bounds();
    // On a screen 480 points tall the bar's top is at 436.
    bar->setFrame(Rect(0, screen.maxY() - kHeight, screen.width(), kHeight));
    bar->setHighlighted(false);
    // A finger still down from the previous field must not press this one's key.
    bar->_tracking = false;
    window->addSubview(bar);  // on top of everything the window holds now
  });
}

const View* KeyboardBar::overlaidView() const { return TextField::firstResponder(); }

void KeyboardBar::fieldResigned() {
  if (auto bar = gBar.lock()) bar->removeFromSuperview();
}

KeyboardBar* KeyboardBar::current() {
  auto bar = gBar.lock();
  // A bar still alive but off the window does not count as shown.
  return bar && bar->window() ? bar.get() : nullptr;
}

KeyboardBar::KeyboardBar() { setBackgroundColor(kBarColor); }

Rect KeyboardBar::keyRect() const { return Rect(kKeyLeft, 0, kKeyRight - kKeyLeft, bounds().height()); }

void KeyboardBar::setKeyTitle(std::string title) {
  // An unchanged title costs no redraw when editing passes between fields with the same return
  // key.
  if (title == _keyTitle) return;
  _keyTitle = std::move(title);
  setNeedsDisplay();
}

void KeyboardBar::setHighlighted(bool highlighted) {
  if (highlighted == _highlighted) return;
  _highlighted = highlighted;
  setNeedsDisplay();
}

bool KeyboardBar::onKey(const TouchSet& touches) const {
  return !touches.empty() && keyRect().contains(touches.front()->locationInView(this));
}

void KeyboardBar::touchesBegan(const TouchSet& touches, const Event*) {
  _tracking = onKey(touches);
  setHighlighted(_tracking);
}

void KeyboardBar::touchesMoved(const TouchSet& touches, const Event*) {
  // A touch that began beside the key does not light it up by sliding onto it.
  if (_tracking) setHighlighted(onKey(touches));
}

void KeyboardBar::touchesEnded(const TouchSet& touches, const Event*) {
  // Worked out before the tracking is cleared and acted on after it, so the bar is at rest when
  // returnKey changes the field.
  bool press = _tracking && onKey(touches);
  _tracking = false;
  setHighlighted(false);
  if (!press) return;
  auto keep = shared_from_this();  // the return key usually takes the bar away
  if (auto* field = TextField::firstResponder()) field->returnKey();
}

void KeyboardBar::touchesCancelled(const TouchSet&, const Event*) {
  _tracking = false;
  setHighlighted(false);
}

void KeyboardBar::drawRect(Rect) {
  auto* canvas = currentContext();
  if (!canvas) return;
  Rect b = bounds();
  canvas->setFillColor(kHairline);
  canvas->fillRect(Rect(0, 0, b.width(), 0.5));
  // The key is drawn 32 tall and 76 wide, while keyRect takes taps over the bar's full 44.
  Rect key = keyRect().inset(0, kKeyInset);
  canvas->setFillColor(_highlighted ? kKeyPressedColor : kKeyColor);
  graphics::fillRoundedRect(*canvas, key, 5);
  canvas->setFillColor(Color::whiteColor());
  auto font = graphics::Font::boldSystemFontOfSize(16);
  Rect label(key.minX() + 2, key.midY() - font.lineHeight() / 2, key.width() - 4, font.lineHeight());
  canvas->drawTextInRect(_keyTitle, label, font, graphics::LineBreakMode::Clip, graphics::TextAlignment::Center);
}

}  // namespace kit::ui
