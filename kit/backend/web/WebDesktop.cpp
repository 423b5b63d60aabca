// kit::services::share::Desktop in the browser: a page starts no programs, so the share sheet's Mail
// is a mailto: link, and the pictures folder is one of the page's own.

#include "kit/services/share/Desktop.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace kit::services::share {
namespace {

Desktop gRealDesktop;
Desktop* gDesktop = nullptr;

}  // namespace

Desktop::~Desktop() = default;

bool Desktop::hasProgram(const std::string&) const { return false; }

bool Desktop::spawn(const std::vector<std::string>& argv) {
  foundation::log("Could not start " + (argv.empty() ? std::string("a program") : argv[0]) + ": not in a browser");
  return false;
}

std::filesystem::path Desktop::picturesDirectory() const { return foundation::Paths::dataDirectory() / "Pictures"; }

std::optional<std::string> Desktop::environment(const std::string&) const { return std::nullopt; }

Desktop& desktop() { return gDesktop ? *gDesktop : gRealDesktop; }
void setDesktop(Desktop* d) { gDesktop = d; }

}  // namespace kit::services::share
