#pragma once
// What the kit needs of the machine beyond drawing and input: a backend (SDL for the desktop,
// headless for tests and replays) implements it and installs itself with Application::setBackend.

#include <string>

namespace kit::ui {

class Backend {
 public:
  virtual ~Backend() = default;
  // Hands URL to the desktop's handler. Returns whether it was handed on.
  virtual bool openURL(const std::string& url) = 0;
  // The network activity indicator was shown or hidden (the status bar redraws itself).
  virtual void networkActivityIndicatorChanged(bool visible) { (void)visible; }
  // A text field became first responder (true) or none is any more (false).
  virtual void textInputChanged(bool active) { (void)active; }
  // The desktop's clipboard, as UTF-8 text (empty when it holds none).
  virtual std::string clipboardText() { return {}; }
  virtual void setClipboardText(const std::string& text) { (void)text; }
};

}  // namespace kit::ui
