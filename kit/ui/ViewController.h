#pragma once
// A view controller: its view is made by loadView on first access. It can present another
// controller modally (the other's view slides up over the window, 0.3 s when animated) and dismiss
// it again.

#include <functional>
#include <memory>

#include "kit/ui/View.h"

namespace kit::ui {

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  std::string className() const;

  // The view, built by loadView on first access.
  View* view();
  std::shared_ptr<View> viewPtr();
  bool isViewLoaded() const { return _view != nullptr; }
  // The base makes a plain view with the application's frame.
  virtual void loadView();
  virtual void viewDidLoad() {}
  void setView(std::shared_ptr<View> view);

  virtual bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }
  // The Escape key, for the topmost presented controller: a screen with a Done or Cancel button
  // presses it and returns true. The base does nothing.
  virtual bool escapeKeyPressed() { return false; }
  virtual void didReceiveMemoryWarning() {}

  // Modal presentation over the window this controller's view is in (or the key window).
  void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion = nullptr);
  // Called on the presented controller or on its presenter: closes the presented one.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
  ViewController* presentedViewController() const { return _presented.get(); }
  ViewController* presentingViewController() const { return _presenting; }

  static constexpr double kPresentationDuration = 0.3;

 private:
  std::shared_ptr<View> _view;
  std::shared_ptr<ViewController> _presented;
  ViewController* _presenting = nullptr;
};

}  // namespace kit::ui
