#pragma once
// The application delegate: starts the crash reporter, blocks touches while the screen is built,
// makes the one window and installs the root controller, whose view starts the first round.

#include <memory>

#include "kit/ui/Window.h"

namespace popsheet {

class MainViewController;

class PopsheetAppDelegate {
 public:
  // The game starts the crash reporter first thing; tests that drive the delegate leave it out, so
  // that their own tools see a crash.
  explicit PopsheetAppDelegate(bool startsCrashReporter = false);
  ~PopsheetAppDelegate();
  PopsheetAppDelegate(const PopsheetAppDelegate&) = delete;
  PopsheetAppDelegate& operator=(const PopsheetAppDelegate&) = delete;

  void applicationDidFinishLaunching();

  kit::ui::Window* window() const { return _window.get(); }
  void setWindow(std::shared_ptr<kit::ui::Window> window) { _window = std::move(window); }
  MainViewController* mainController() const { return _mainController.get(); }

 private:
  // Connects the game services to the shared leaderboard when the game names one (GameServicesURL).
  void startGameService();

  std::shared_ptr<kit::ui::Window> _window;
  std::shared_ptr<MainViewController> _mainController;
  bool _startsCrashReporter;
};

}  // namespace popsheet
