/*
 * Draws a button from per-state tables and turns touches into control events. The touch handlers
 * drive two flags: _tracking lasts from touch down until the touch ends or is cancelled, while
 * _highlighted follows whether the touch is inside the bounds. From these and the enabled flag
 * state() picks the entry that drawRect looks up. The title label is no subview; it only holds the
 * font and draws the text.
 */
#include "kit/ui/Button.h"

#include "kit/graphics/Image.h"
#include "kit/ui/GraphicsContext.h"

namespace kit::ui {

using graphics::Point;
using graphics::Rect;

// The type is ignored: every value gives the same button.
std::shared_ptr<Button> Button::buttonWithType(int) { return std::make_shared<Button>(); }

Button::Button(Rect frame) : View(frame), _titleLabel(std::make_unique<Label>()) {
  _titleLabel->setFont(graphics::Font::systemFontOfSize(15));
  _titleLabel->setTextAlignment(graphics::TextAlignment::Center);
}

namespace {
// The exact state wins, then the normal one, then an empty value. A null image stored for a state
// counts as found, so it hides the normal image there instead of falling back to it.
template <typename Map>
auto lookup(const Map& map, unsigned state) -> typename Map::mapped_type {
  if (auto it = map.find(state); it != map.end()) return it->second;
  if (auto it = map.find(ControlStateNormal); it != map.end()) return it->second;
  return {};
}
}  // namespace

void Button::setTitle(std::string title, ControlState state) {
  _titles[state] = std::move(title);
  setNeedsDisplay();
}
std::string Button::titleForState(ControlState state) const { return lookup(_titles, state); }

void Button::setTitleColor(graphics::Color color, ControlState state) {
  _titleColors[state] = color;
  setNeedsDisplay();
}
graphics::Color Button::titleColorForState(ControlState state) const {
  // Not done with lookup, whose last resort is a default-constructed value, where white is wanted.
  if (auto it = _titleColors.find(state); it != _titleColors.end()) return it->second;
  if (auto it = _titleColors.find(ControlStateNormal); it != _titleColors.end()) return it->second;
  return graphics::Color::whiteColor();  // a custom button's titles are white unless told otherwise
}

void Button::setBackgroundImage(std::shared_ptr<graphics::Image> image, ControlState state) {
  _backgroundImages[state] = std::move(image);
  setNeedsDisplay();
}
void Button::setImage(std::shared_ptr<graphics::Image> image, ControlState state) {
  _images[state] = std::move(image);
  setNeedsDisplay();
}
std::shared_ptr<graphics::Image> Button::backgroundImageForState(ControlState state) const {
  return lookup(_backgroundImages, state);
}
std::shared_ptr<graphics::Image> Button::imageForState(ControlState state) const { return lookup(_images, state); }

void Button::setTitleEdgeInsets(EdgeInsets insets) {
  _titleEdgeInsets = insets;
  setNeedsDisplay();
}

void Button::setEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  // Disabling during a touch drops the tracking, so the rest of that touch sends no event, not
  // even TouchCancel, even if the button is enabled again meanwhile.
  if (!enabled) {
    _highlighted = false;
    _tracking = false;
  }
  setNeedsDisplay();
}

void Button::setHighlighted(bool highlighted) {
  if (_highlighted == highlighted) return;
  _highlighted = highlighted;
  setNeedsDisplay();
}

ControlState Button::state() const {
  // Disabled outranks highlighted, which setHighlighted can still set on a disabled button.
  if (!_enabled) return ControlStateDisabled;
  return _highlighted ? ControlStateHighlighted : ControlStateNormal;
}

// Actions add up rather than replace each other: one added twice for an event runs twice, in the
// order added.
void Button::addTarget(Action action, ControlEvent event) { _actions.emplace_back(event, std::move(action)); }

void Button::sendActionsForControlEvents(ControlEvent event) {
  auto keep = shared_from_this();  // an action may remove this button from its superview
  // An action may call addTarget, which can move the vector's storage under the loop; one added
  // this way first runs at the next dispatch.
  auto actions = _actions;
  for (auto& [e, action] : actions) {
    // Calling an empty std::function would throw, so empty actions are skipped.
    if (e == event && action) action(this);
  }
}

// A disabled button lets touches through to what lies beneath.
bool Button::pointInside(Point point) const { return _enabled && View::pointInside(point); }

void Button::touchesBegan(const TouchSet& touches, const Event*) {
  if (!_enabled || touches.empty()) return;
  // Set before the TouchDown actions run, so that one of them can disable the button and end the
  // tracking.
  _tracking = true;
  setHighlighted(true);
  sendActionsForControlEvents(ControlEvent::TouchDown);
}

void Button::touchesMoved(const TouchSet& touches, const Event*) {
  if (!_tracking || touches.empty()) return;
  // Leaving the bounds drops only the highlight. Tracking goes on, so sliding back in lights the
  // button again and a release there counts as inside.
  setHighlighted(bounds().contains(touches.front()->locationInView(this)));
}

void Button::touchesEnded(const TouchSet& touches, const Event*) {
  if (!_tracking || touches.empty()) return;
  // The flags are settled before the actions run, so an action finds the touch already over.
  _tracking = false;
  bool inside = bounds().contains(touches.front()->locationInView(this));
  setHighlighted(false);
  sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Button::touchesCancelled(const TouchSet&, const Event*) {
  if (!_tracking) return;
  _tracking = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEvent::TouchCancel);
}

void Button::drawRect(Rect) {
  auto* canvas = currentContext();
  if (!canvas) return;
  ControlState s = state();
  Rect b = bounds();
  // The files the screen's scale picks now, should the window have changed its scale since.
  if (auto bg = graphics::Image::forScreenScale(backgroundImageForState(s))) canvas->drawImageInRect(bg.get(), b);
  if (auto image = graphics::Image::forScreenScale(imageForState(s))) {
    graphics::Size size = image->size();
    // Centred at its own size, never scaled: an image 20 wide in bounds 100 wide from 0 starts at
    // 40.
    canvas->drawImageAtPoint(image.get(), {b.midX() - size.width / 2, b.midY() - size.height / 2});
  }
  std::string title = titleForState(s);
  if (!title.empty()) {
    // Unequal insets shift the centred title. With left 10 and right 20 in a width of 100, the
    // text gets 70 from x = 10, and its middle moves from 50 to 45.
    Rect inner(b.minX() + _titleEdgeInsets.left, b.minY() + _titleEdgeInsets.top,
               b.width() - _titleEdgeInsets.left - _titleEdgeInsets.right,
               b.height() - _titleEdgeInsets.top - _titleEdgeInsets.bottom);
    // Text and colour are set afresh at each draw, so values set directly on titleLabel() do not
    // last; its font does.
    _titleLabel->setText(title);
    _titleLabel->setTextColor(titleColorForState(s));
    _titleLabel->drawTextInRect(*canvas, inner);
  }
}

}  // namespace kit::ui
