/*
 * Holds the root controller, puts its view into the window and records which window is key, for
 * controllers that present without a window of their own.
 */
#include "kit/ui/Window.h"

#include "kit/ui/ViewController.h"

namespace kit::ui {
namespace {
Window* gKeyWindow = nullptr;
}

Window::Window(graphics::Rect frame) : View(frame) {}

Window::~Window() {
  // Otherwise keyWindow would return a destroyed window.
  if (gKeyWindow == this) gKeyWindow = nullptr;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  _rootViewController = std::move(controller);
  if (_rootViewController) {
    auto view = _rootViewController->viewPtr();
    if (view && view->superview() != this) addSubview(view);
  }
}

void Window::makeKeyAndVisible() {
  gKeyWindow = this;
  setHidden(false);
}

Window* Window::keyWindow() { return gKeyWindow; }

}  // namespace kit::ui
