#pragma once
// The application object: the shared instance that blocks and unblocks touches, opens URLs, shows
// the network activity indicator and dispatches the backend's input events.
//
// Touch blocking is a counter: beginIgnoringInteractionEvents adds one, endIgnoringInteractionEvents
// takes one away (never below zero). While it is above zero every touch event is dropped; a touch that
// was under way is cancelled.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kit/graphics/Geometry.h"
#include "kit/ui/Key.h"
#include "kit/ui/Touch.h"

namespace kit::ui {

class Backend;
class Window;
class View;

class Application {
 public:
  static Application& sharedApplication();

  void beginIgnoringInteractionEvents();
  void endIgnoringInteractionEvents();
  bool isIgnoringInteractionEvents() const { return _ignoring > 0; }
  int ignoringCount() const { return _ignoring; }

  // Hands URL to the desktop's handler through the backend. Returns whether it was handed on.
  bool openURL(const std::string& url);
  bool isNetworkActivityIndicatorVisible() const { return _networkActivityIndicatorVisible; }
  void setNetworkActivityIndicatorVisible(bool visible);

  // Input from the backend, in window points (the status bar included). A point is taken to the
  // nearest hundredth of a point first (touchPoint), the precision a round's record keeps, so a
  // replay of the record hits exactly what the live touch hit.
  void touchDown(int identifier, graphics::Point point);
  void touchMoved(int identifier, graphics::Point point);
  void touchUp(int identifier, graphics::Point point);
  void cancelAllTouches();
  // Text typed or committed by an input method: one edit of the first responder, however long,
  // with every ill-formed UTF-8 sequence replaced by U+FFFD.
  void insertText(const std::string& text);
  // Text pasted from outside the game's clipboard (a page's paste event): a paste of the first
  // responder, made valid UTF-8 as typed text is.
  void pasteText(const std::string& text);
  // The text an input method is composing, shown by the first responder at its caret until it is
  // committed (insertText) or dropped (empty); made valid UTF-8 as typed text is.
  void setMarkedText(const std::string& text);
  void deleteBackward();
  void returnKey();
  // A key press: to the first responder text field while there is one; Escape then goes to the
  // topmost presented controller (its Done or Cancel); the arrows, Tab, Space and Return move and
  // press the focus ring (KeyboardFocus). Returns whether anything took the key, so the backend may
  // give it a meaning of its own (Escape leaves full screen).
  bool keyDown(KeyPress press);

  // The desktop's clipboard, through the backend (empty without one).
  std::string clipboardText() const;
  void setClipboardText(const std::string& text);

  // Told of every touch event delivered to a view (its phase, time and place set), before the view
  // handles it: the round's record. One observer; an empty function removes it.
  using TouchObserver = std::function<void(const Touch&)>;
  void setTouchObserver(TouchObserver observer) { _touchObserver = std::move(observer); }
  // POINT to the nearest hundredth of a point on each axis.
  static graphics::Point touchPoint(graphics::Point point);

  Backend* backend() const { return _backend; }
  void setBackend(Backend* backend) { _backend = backend; }  // not owned

  // Drops all state (tests and replays start from a fresh application).
  void reset();

 private:
  void deliver(Touch& touch, TouchPhase phase);

  int _ignoring = 0;
  bool _networkActivityIndicatorVisible = false;
  std::map<int, Touch> _touches;
  std::map<int, std::shared_ptr<View>> _touchViews;  // kept alive while their touch lasts
  Backend* _backend = nullptr;
  TouchObserver _touchObserver;
};

}  // namespace kit::ui
