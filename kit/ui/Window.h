#pragma once
// The application's window: the root of the view tree, as large as the screen. One is key and
// visible; the compositor draws it.

#include <memory>

#include "kit/ui/View.h"

namespace kit::ui {

class ViewController;

class Window : public View {
 public:
  explicit Window(graphics::Rect frame);
  ~Window() override;

  ViewController* rootViewController() const { return _rootViewController.get(); }
  void setRootViewController(std::shared_ptr<ViewController> controller);
  void makeKeyAndVisible();
  static Window* keyWindow();

 private:
  std::shared_ptr<ViewController> _rootViewController;
};

}  // namespace kit::ui
