#include "app/PopsheetAppDelegate.h"

#include "app/BuildSettings.h"
#include "settings/Settings.h"
#include "flow/MainViewController.h"
#include "kit/services/crash/CrashReporter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"

namespace popsheet {

PopsheetAppDelegate::PopsheetAppDelegate(bool startsCrashReporter) : _startsCrashReporter(startsCrashReporter) {}

PopsheetAppDelegate::~PopsheetAppDelegate() {
  // The controller before the window that shows its view.
  _mainController.reset();
  _window.reset();
}

void PopsheetAppDelegate::applicationDidFinishLaunching() {
  if (_startsCrashReporter) {
    kit::services::crash::CrashReporter::setVersion(POPSHEET_VERSION);
    kit::services::crash::CrashReporter::startWithAPIKey(Settings::CrashReporterAPIKey());
  }
  kit::ui::Application::sharedApplication().beginIgnoringInteractionEvents();
  setWindow(std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds()));
  _mainController = std::make_shared<MainViewController>();
  _window->addSubview(_mainController->viewPtr());
  _window->setRootViewController(_mainController);
  window()->makeKeyAndVisible();
}

}  // namespace popsheet
