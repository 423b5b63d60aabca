// The web edition's entry: the game on the browser backend. The page never exits, so main returns
// once the game is launched and the browser's timers and events drive it from there.

#include <memory>

#include "app/PopsheetAppDelegate.h"
#include "kit/backend/web/WebBackend.h"

int main() {
  using kit::backend::web::WebBackend;
  // Both live as long as the page.
  auto* backend = new WebBackend(WebBackend::optionsFromPage());
  auto* delegate = new popsheet::PopsheetAppDelegate(true);
  backend->run([delegate] { delegate->applicationDidFinishLaunching(); });
  return 0;
}
