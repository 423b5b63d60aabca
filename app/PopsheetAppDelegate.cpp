#include "app/PopsheetAppDelegate.h"

#include "app/BuildSettings.h"
#include "settings/Settings.h"
#include "flow/MainViewController.h"
#include "kit/foundation/Preferences.h"
#include "kit/services/crash/CrashReporter.h"
#include "kit/services/games/GameService.h"
#include "scores/HighScoreTable.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"

namespace popsheet {

PopsheetAppDelegate::PopsheetAppDelegate(bool startsCrashReporter) : _startsCrashReporter(startsCrashReporter) {}

PopsheetAppDelegate::~PopsheetAppDelegate() {
  kit::services::games::GameService::shared().stop();
  // The controller before the window that shows its view.
  _mainController.reset();
  _window.reset();
}

void PopsheetAppDelegate::startGameService() {
  // Before the first round starts, so that it can be played with the round issued at the last launch.
  kit::services::games::GameService::shared().start(
      {.serviceURL = Settings::GameServicesURL(),
       .category = Settings::LeaderboardCategory(),
       // The shared board shows the name last entered on the board.
       .alias = [] {
         return kit::foundation::Preferences::standardUserDefaults().stringForKey(
             HighScoreTable::kLastTopScorerNameKey).value_or("");
       },
       .accountFile = {}});
}

void PopsheetAppDelegate::applicationDidFinishLaunching() {
  if (_startsCrashReporter) {
    kit::services::crash::CrashReporter::setVersion(POPSHEET_VERSION);
    kit::services::crash::CrashReporter::startWithAPIKey(Settings::CrashReporterAPIKey());
  }
  startGameService();
  kit::ui::Application::sharedApplication().beginIgnoringInteractionEvents();
  setWindow(std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds()));
  _mainController = std::make_shared<MainViewController>();
  _window->addSubview(_mainController->viewPtr());
  _window->setRootViewController(_mainController);
  window()->makeKeyAndVisible();
}

}  // namespace popsheet
