// The web edition's entry: the game on the browser's implementations of kit's interfaces. The page
// never exits, so main returns once the game is launched, and the browser's timers and events drive
// it from there.

#include "app/Identity.h"
#include "app/PopsheetAppDelegate.h"
#include "app/Settings.h"
#include "kit/backend/web/WebBackend.h"
#include "kit/backend/web/WebEngine.h"
#include "kit/backend/web/WebHttpTransfer.h"
#include "kit/backend/web/WebImports.h"
#include "kit/services/games/JsonStore.h"

int main() {
  using namespace kit::backend::web;
  kit::foundation::setApplicationIdentity(popsheet::applicationIdentity());
  // The page takes the game's folder for its stored files and crash reports.
  WebBackend::startPage();
  kit::graphics::Engine::install(&WebEngine::shared());
  WebHttpTransfer::install();
  kit::services::games::Store::install(&kit::services::games::JsonStore::shared());
  // The self-hoster's settings.json (strings only) in place of the environment.
  popsheet::installBuildSettings([](std::string_view name) {
    return takeText(popsheet_page_setting(std::string(name).c_str()));
  });
  // Both live as long as the page.
  auto* backend = new WebBackend(WebBackend::optionsFromPage());
  auto* delegate = new popsheet::PopsheetAppDelegate(true);
  backend->run([delegate] { delegate->applicationDidFinishLaunching(); });
  return 0;
}
