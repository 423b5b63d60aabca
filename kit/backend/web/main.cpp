// The web edition's entry while the game itself cannot yet be built without the desktop's libraries:
// it starts the browser backend on the page (clock, run loop on the browser's timers, trace,
// storage), reads the stored preferences as the game does at launch (a bad document is set aside and
// logged), reports the crash reports that wait from an earlier visit, and shows the screen.

#include <emscripten/emscripten.h>

#include <string>

#include "kit/backend/web/WebBackend.h"
#include "kit/backend/web/WebScreen.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/Trace.h"

namespace {

EM_JS(int, popsheet_crash_report_count, (const char* version), {
  Module.popsheet.version = UTF8ToString(version);
  return Module.popsheet.crashReports().length;
});

}  // namespace

int main() {
  using namespace kit;
  // Lives as long as the page: the page never exits, so it is never destroyed.
  auto* backend = new backend::web::WebBackend(backend::web::WebBackend::optionsFromPage());
  foundation::setLogToStderr(true);
  if (int waiting = popsheet_crash_report_count(POPSHEET_VERSION); waiting > 0) {
    foundation::log(std::to_string(waiting) + (waiting == 1 ? " crash report" : " crash reports") +
                    " waiting in the browser's storage");
  }
  foundation::Preferences::standardUserDefaults();
  auto* screen = new backend::web::WebScreen();
  screen->show();
  foundation::trace("launch", screen->description());
  backend->scheduleRunLoop();
  return 0;
}
