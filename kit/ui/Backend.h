#pragma once
// What the kit needs of the machine beyond drawing and input: a backend (SDL for the desktop,
// headless for tests and replays) implements it and installs itself with Application::setBackend.

#include <string>

namespace kit::graphics {
class Image;
}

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
  // Whether the system's own keyboard has the return key (a browser's: a phone's keyboard its Done
  // key, a computer's its Enter), so that the kit shows no bar of its own for it (KeyboardBar).
  // False, the default: the bar shows the field's return key.
  virtual bool keyboardHasReturnKey() const { return false; }
  // The platform's own share sheet, where there is one (a browser's): hands it TEXT, URL and PICTURE
  // (any of them may be empty or null) and returns true, and the kit's sheet closes at once. False,
  // the default: the kit's own sheet is the share sheet.
  virtual bool shareWithSystemSheet(const std::string& text, const std::string& url, const graphics::Image* picture) {
    (void)text, (void)url, (void)picture;
    return false;
  }
  // The desktop's clipboard, as UTF-8 text (empty when it holds none).
  virtual std::string clipboardText() { return {}; }
  virtual void setClipboardText(const std::string& text) { (void)text; }
};

}  // namespace kit::ui
