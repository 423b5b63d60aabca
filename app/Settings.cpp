#include "app/Settings.h"

#include <cstdlib>

#include "app/BuildSettings.h"

namespace popsheet {
namespace {

struct BuildSetting {
  const char* name;
  const char* value;
};

// The game's settings and their built-in values, as the build lists them.
constexpr BuildSetting kBuildSettings[] = {
#define X(N, V) {#N, V},
    POPSHEET_BUILD_SETTINGS(X)
#undef X
};

}  // namespace

std::optional<std::string> environmentOverride(std::string_view name) {
  std::string variable = "POPSHEET_" + std::string(name);
  if (const char* v = std::getenv(variable.c_str())) return std::string(v);
  return std::nullopt;
}

void installBuildSettings(const SettingOverride& override) {
  for (const auto& setting : kBuildSettings) {
    auto value = override ? override(setting.name) : std::nullopt;
    Settings::setValue(setting.name, value ? std::move(*value) : std::string(setting.value));
  }
}

}  // namespace popsheet
