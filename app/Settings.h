#pragma once
// The game's build-time settings, handed to the settings library at launch. Each is a CMake cache
// value compiled in; an environment variable named POPSHEET_ and the setting's name
// (POPSHEET_CompetitionFeedURL) overrides it, for tests and self-hosting.

#include "settings/Settings.h"

namespace popsheet {

// Fills Settings with the built-in values and their overrides from the environment as it is now.
void installBuildSettings();

}  // namespace popsheet
