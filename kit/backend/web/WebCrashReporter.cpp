// kit::services::crash::CrashReporter for the browser. A page has no signals: a trap of the game's
// WebAssembly or an uncaught error of the page is caught by the page (js/page.js), which keeps a report
// (message, stack, time, version) in localStorage "popsheet/crashes" and shows a notice with a reload
// button. Here the start counts the reports that wait, and checks the key as the desktop does.

#include "kit/services/crash/CrashReporter.h"

#include "kit/backend/web/WebImports.h"

#include "kit/foundation/Log.h"

namespace kit::services::crash {
namespace {

bool gStarted = false;


}  // namespace

// The reports live in the page's storage, not in a folder.
std::filesystem::path CrashReporter::reportsDirectory() { return {}; }

std::size_t CrashReporter::waitingReportCount() { return static_cast<std::size_t>(popsheet_crash_count()); }

bool CrashReporter::isStarted() { return gStarted; }

void CrashReporter::setVersion(const std::string& version) { popsheet_crash_version(version.c_str()); }

void CrashReporter::startWithAPIKey(const std::string& key) {
  if (gStarted) return;
  gStarted = true;
  if (!key.empty() && !isValidAPIKey(key)) foundation::log(kInvalidKeyMessage);
  if (std::size_t waiting = waitingReportCount(); waiting > 0) {
    foundation::log(std::to_string(waiting) + (waiting == 1 ? " crash report" : " crash reports") +
                    " waiting in the browser's storage");
  }
}

}  // namespace kit::services::crash
