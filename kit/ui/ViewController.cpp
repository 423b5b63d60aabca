/*
 * Builds a controller's view on demand and links controllers for modal presentation. The presenter
 * owns the presented controller, which points back with a plain pointer; both links are set and
 * cleared together. Animated slides run in a ViewAnimation block, whose did-stop callback carries
 * the completion; without animation it runs before the call returns.
 */
#include "kit/ui/ViewController.h"

#include <typeinfo>

#include "kit/foundation/Trace.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ViewAnimation.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit::ui {

std::string demangledClassName(const std::type_info& info);  // View.cpp

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

std::string ViewController::className() const { return demangledClassName(typeid(*this)); }

View* ViewController::view() { return viewPtr().get(); }

std::shared_ptr<View> ViewController::viewPtr() {
  if (!_view) {
    loadView();
    // An override of loadView may leave the view unset; the plain one stands in, so viewDidLoad
    // can call view() without loading again.
    if (!_view) _view = std::make_shared<View>(Screen::applicationFrame());
    viewDidLoad();
  }
  return _view;
}

void ViewController::loadView() { _view = std::make_shared<View>(Screen::applicationFrame()); }

void ViewController::setView(std::shared_ptr<View> view) { _view = std::move(view); }

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller || _presented) return;
  Window* window = isViewLoaded() ? _view->window() : nullptr;
  if (!window) window = Window::keyWindow();
  if (!window) return;
  // Linked before the view loads, so viewDidLoad can already ask for its presenting controller.
  _presented = controller;
  controller->_presenting = this;
  foundation::trace("present", controller->className());
  auto view = controller->viewPtr();
  graphics::Rect frame = Screen::applicationFrame();
  window->addSubview(view);
  if (animated) {
    // Placed one frame height lower before the block opens, so that only the move up belongs to
    // it.
    view->setFrame(frame.offset(0, frame.height()));
    ViewAnimation::beginAnimations("present");
    ViewAnimation::setAnimationDuration(kPresentationDuration);
    if (completion) ViewAnimation::setAnimationDidStop([completion](const std::string&, bool) { completion(); });
    view->setFrame(frame);
    ViewAnimation::commitAnimations();
  } else {
    view->setFrame(frame);
    if (completion) completion();
  }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  // If A presents B and B presents C, a call on B or C closes C, and one on A closes B.
  ViewController* presenter = _presented ? this : _presenting;
  if (!presenter || !presenter->_presented) return;
  // This reference keeps the controller alive once the presenter lets go of it.
  auto presented = presenter->_presented;
  presenter->_presented = nullptr;
  presented->_presenting = nullptr;
  foundation::trace("dismiss", presented->className());
  auto view = presented->viewPtr();
  if (animated) {
    graphics::Rect frame = view->frame();
    ViewAnimation::beginAnimations("dismiss");
    ViewAnimation::setAnimationDuration(kPresentationDuration);
    // Capturing the controller and view keeps both alive until the slide ends.
    ViewAnimation::setAnimationDidStop([presented, view, completion](const std::string&, bool) {
      view->removeFromSuperview();
      if (completion) completion();
    });
    view->setFrame(frame.offset(0, frame.height()));
    ViewAnimation::commitAnimations();
  } else {
    view->removeFromSuperview();
    if (completion) completion();
  }
}

}  // namespace kit::ui
