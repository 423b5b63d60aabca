/*
 * Routes the backend's input to the views. A touch is hit-tested once, when it goes down; the view
 * found then receives its later phases through deliver, wherever the touch moves, and two maps
 * keyed by the touch's identifier hold the touch and that view meanwhile. Text and editing calls
 * go to the text field that is first responder and do nothing without one. A key tries that field,
 * then the topmost presented controller if it is Escape, else the focus ring. The blocking counter
 * is read as each touch event arrives, so raising it cancels nothing by itself.
 */
#include "kit/ui/Application.h"

#include <cmath>

#include "kit/ui/Backend.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Trace.h"
#include "kit/foundation/utf8.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit::ui {

// Allocated once and never deleted, so destructors of other static objects may still use it at
// exit.
Application& Application::sharedApplication() {
  static Application* app = new Application;
  return *app;
}

// Touches under way are forgotten without their views being sent Cancelled. The installed backend
// and its pointer stay as they are.
void Application::reset() {
  _ignoring = 0;
  _networkActivityIndicatorVisible = false;
  _touches.clear();
  _touchViews.clear();
  _touchObserver = nullptr;
  KeyboardFocus::reset();
}

void Application::beginIgnoringInteractionEvents() {
  ++_ignoring;
  foundation::trace("touches", "ignore " + std::to_string(_ignoring));
}

void Application::endIgnoringInteractionEvents() {
  // An unmatched end leaves the counter at 0; at -1 the next begin would only bring it back to 0
  // and block nothing.
  if (_ignoring > 0) --_ignoring;
  foundation::trace("touches", "allow " + std::to_string(_ignoring));
}

bool Application::openURL(const std::string& url) {
  foundation::trace("open", url);
  return _backend ? _backend->openURL(url) : false;
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
  if (_networkActivityIndicatorVisible == visible) return;
  _networkActivityIndicatorVisible = visible;
  View::markScreenChanged();
  if (_backend) _backend->networkActivityIndicatorChanged(visible);
}

void Application::deliver(Touch& touch, TouchPhase phase) {
  touch.phase = phase;
  touch.timestamp = foundation::Clock::current().now();
  auto it = _touchViews.find(touch.identifier);
  // Without a view to receive it the touch is not reported to the observer either.
  if (it == _touchViews.end() || !it->second) return;
  auto view = it->second;  // alive for the length of the call
  if (_touchObserver) {
    auto observer = _touchObserver;  // may remove itself
    observer(touch);
  }
  // The set points at the caller's Touch, an entry of _touches, so the pointer is good only while
  // that entry lasts.
  TouchSet set{&touch};
  Event event{touch.timestamp};
  switch (phase) {
    case TouchPhase::Began: view->touchesBegan(set, &event); break;
    case TouchPhase::Moved: view->touchesMoved(set, &event); break;
    case TouchPhase::Ended: view->touchesEnded(set, &event); break;
    case TouchPhase::Cancelled: view->touchesCancelled(set, &event); break;
  }
}

graphics::Point Application::touchPoint(graphics::Point p) {
  // Halves round away from zero. 10.126 becomes 1012.6, then 1013, then 10.13.
  return {std::round(p.x * 100) / 100, std::round(p.y * 100) / 100};
}

void Application::touchDown(int identifier, graphics::Point point) {
  Compositor::noteInput();
  point = touchPoint(point);
  // Comes before the blocking check, so even a touch that is then dropped is reported to
  // KeyboardFocus.
  if (identifier != KeyboardFocus::kTouchIdentifier) KeyboardFocus::touchArrived();
  if (_ignoring > 0) return;
  // Blocking is off here, so the old view gets Ended, not Cancelled, at the new touch's place.
  if (_touches.count(identifier)) touchUp(identifier, point);  // a lost "up": end the old touch first
  Window* window = Window::keyWindow();
  if (!window) return;
  View* hit = window->hitTest(point);
  if (!hit) return;
  Touch touch;
  touch.identifier = identifier;
  // Both places start equal, so a view that takes their difference gets zero at Began.
  touch.locationInWindow = touch.previousLocationInWindow = point;
  touch.view = hit;
  // Both entries must be in place before deliver, which looks up the view by identifier.
  _touches[identifier] = touch;
  _touchViews[identifier] = hit->shared_from_this();
  deliver(_touches[identifier], TouchPhase::Began);
}

void Application::touchMoved(int identifier, graphics::Point point) {
  Compositor::noteInput();
  point = touchPoint(point);
  auto it = _touches.find(identifier);
  if (it == _touches.end()) return;
  // Blocking began after this touch did. The first move cancels it at its last stored place and
  // forgets it, so later moves and the up find no entry and return.
  if (_ignoring > 0) {
    deliver(it->second, TouchPhase::Cancelled);
    _touches.erase(identifier);
    _touchViews.erase(identifier);
    return;
  }
  it->second.previousLocationInWindow = it->second.locationInWindow;
  it->second.locationInWindow = point;
  deliver(it->second, TouchPhase::Moved);
}

void Application::touchUp(int identifier, graphics::Point point) {
  Compositor::noteInput();
  point = touchPoint(point);
  auto it = _touches.find(identifier);
  if (it == _touches.end()) return;
  Touch touch = it->second;
  touch.previousLocationInWindow = touch.locationInWindow;
  touch.locationInWindow = point;
  _touches[identifier] = touch;
  // An up while blocked must not count as a press: a Button answers Cancelled with TouchCancel
  // instead of TouchUpInside.
  deliver(_touches[identifier], _ignoring > 0 ? TouchPhase::Cancelled : TouchPhase::Ended);
  // Erased by identifier, not through the iterator: a handler that called reset has emptied the
  // maps already, and erasing an absent key does nothing.
  _touches.erase(identifier);
  _touchViews.erase(identifier);
}

void Application::cancelAllTouches() {
  Compositor::noteInput();
  // The loop runs over a copy because each pass erases from _touches.
  auto ids = _touches;
  for (auto& [id, touch] : ids) {
    deliver(_touches[id], TouchPhase::Cancelled);
    _touches.erase(id);
    _touchViews.erase(id);
  }
}

void Application::insertText(const std::string& text) {
  Compositor::noteInput();
  // Text from outside (a keyboard, an input method, a replay script) may hold any bytes; the game
  // stores what is typed, so only valid UTF-8 goes further.
  if (auto* field = TextField::firstResponder()) field->insertText(utf8::makeValid(text));
}

void Application::pasteText(const std::string& text) {
  Compositor::noteInput();
  if (auto* field = TextField::firstResponder()) field->pasteText(utf8::makeValid(text));
}

void Application::setMarkedText(const std::string& text) {
  Compositor::noteInput();
  if (auto* field = TextField::firstResponder()) field->setMarkedText(utf8::makeValid(text));
}

void Application::deleteBackward() {
  Compositor::noteInput();
  if (auto* field = TextField::firstResponder()) field->deleteBackward();
}

void Application::returnKey() {
  Compositor::noteInput();
  if (auto* field = TextField::firstResponder()) field->returnKey();
}

bool Application::keyDown(KeyPress press) {
  Compositor::noteInput();
  if (auto* field = TextField::firstResponder()) {
    // Holds the field until its handler returns, should the key make its last owner let go.
    auto keep = field->shared_from_this();
    if (field->keyDown(press)) return true;
    // A key the field leaves unused stops here unless it is Escape, so Tab and the arrows do not
    // move the focus ring during editing.
    if (press.key != Key::Escape) return false;
  }
  if (press.key == Key::Escape) {
    Window* window = Window::keyWindow();
    ViewController* top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    if (!top) return false;
    auto keep = top->shared_from_this();
    // The controller's answer is final; Escape is never passed on to KeyboardFocus.
    return top->escapeKeyPressed();
  }
  if (TextField::firstResponder()) return false;
  return KeyboardFocus::keyDown(press);
}

// The clipboard is text from outside like typing: it reaches the fields only as valid UTF-8.
std::string Application::clipboardText() const {
  return _backend ? utf8::makeValid(_backend->clipboardText()) : std::string();
}

void Application::setClipboardText(const std::string& text) {
  if (_backend) _backend->setClipboardText(text);
}

}  // namespace kit::ui
