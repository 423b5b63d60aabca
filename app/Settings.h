#pragma once
// The game's build-time settings, handed to the settings library at launch. Each is a CMake cache
// value compiled in; the program may override each by name, for tests and self-hosting: the desktop
// with an environment variable named POPSHEET_ and the setting's name (POPSHEET_CompetitionFeedURL),
// the web edition with the site's settings.json.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace popsheet {

// A setting's value from elsewhere, by the setting's name, or none to keep the built-in one.
using SettingOverride = std::function<std::optional<std::string>(std::string_view name)>;

// POPSHEET_<name> from the environment as it is now.
std::optional<std::string> environmentOverride(std::string_view name);

// Fills Settings with the built-in values and OVERRIDE's values.
void installBuildSettings(const SettingOverride& override = environmentOverride);

}  // namespace popsheet
