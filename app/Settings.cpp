/*
 * Copies a table of settings compiled in from the build into Settings, asking an override for each
 * name first, so a value offered under a name missing from the table is never looked up.
 */
#include "app/Settings.h"

#include <cstdlib>

#include "app/BuildSettings.h"

namespace popsheet {
namespace {

struct BuildSetting {
  const char* name;
  const char* value;
};

// The game's settings and their built-in values: the only list of their names.
constexpr BuildSetting kBuildSettings[] = {
#define POPSHEET_SETTING(N) {#N, POPSHEET_DEFAULT_##N},
    POPSHEET_SETTING(CrashReporterAPIKey)
    POPSHEET_SETTING(LeaderboardCategory)
    POPSHEET_SETTING(CompetitionFeedURL)
    POPSHEET_SETTING(FullEditionStoreURL)
    POPSHEET_SETTING(FreeEditionStoreURL)
    POPSHEET_SETTING(AdUnitIdentifier)
    POPSHEET_SETTING(AdServerURL)
#undef POPSHEET_SETTING
};

}  // namespace

std::optional<std::string> environmentOverride(std::string_view name) {
  std::string variable = "POPSHEET_" + std::string(name);
  if (const char* v = std::getenv(variable.c_str())) return std::string(v);
  return std::nullopt;
}

void installBuildSettings(const SettingOverride& override) {
  for (const auto& setting : kBuildSettings) {
    // An empty function keeps every built-in value. A variable that is set but empty still counts
    // as an override, so it blanks the setting.
    auto value = override ? override(setting.name) : std::nullopt;
    Settings::setValue(setting.name, value ? std::move(*value) : std::string(setting.value));
  }
}

}  // namespace popsheet
