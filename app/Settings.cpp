#include "app/Settings.h"

#include <cstdlib>

#include "app/BuildSettings.h"

namespace popsheet {

void installBuildSettings() {
#define POPSHEET_SETTING(N)                                                   \
  if (const char* v = std::getenv("POPSHEET_" #N)) {                          \
    Settings::setValue(#N, v);                                                \
  } else {                                                                    \
    Settings::setValue(#N, POPSHEET_DEFAULT_##N);                             \
  }
  POPSHEET_SETTING(CrashReporterAPIKey)
  POPSHEET_SETTING(LeaderboardCategory)
  POPSHEET_SETTING(CompetitionFeedURL)
  POPSHEET_SETTING(FullEditionStoreURL)
  POPSHEET_SETTING(FreeEditionStoreURL)
  POPSHEET_SETTING(AdUnitIdentifier)
  POPSHEET_SETTING(AdServerURL)
  POPSHEET_SETTING(GameServicesURL)
#undef POPSHEET_SETTING
}

}  // namespace popsheet
