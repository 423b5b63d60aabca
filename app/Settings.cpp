#include "app/Settings.h"

#include <cstdlib>

#include "app/BuildSettings.h"

namespace popsheet::Settings {

std::string value(std::string_view name) {
  std::string var = "POPSHEET_" + std::string(name);
  if (const char* v = std::getenv(var.c_str())) return v;
#define POPSHEET_SETTING(N) \
  if (name == #N) return POPSHEET_DEFAULT_##N;
  POPSHEET_SETTING(CrashReporterAPIKey)
  POPSHEET_SETTING(LeaderboardCategory)
  POPSHEET_SETTING(CompetitionFeedURL)
  POPSHEET_SETTING(FullEditionStoreURL)
  POPSHEET_SETTING(FreeEditionStoreURL)
  POPSHEET_SETTING(AdUnitIdentifier)
  POPSHEET_SETTING(AdServerURL)
#undef POPSHEET_SETTING
  return {};
}

}  // namespace popsheet::Settings
