#pragma once
// The game's build-time settings. Each is a CMake cache value compiled in; an environment variable
// named POPSHEET_ and the setting's name (POPSHEET_CompetitionFeedURL) overrides it at run time, for
// tests and self-hosting. Secrets among them (the crash reporter key) are never logged.

#include <string>
#include <string_view>

namespace popsheet::Settings {

std::string value(std::string_view name);

inline std::string CrashReporterAPIKey() { return value("CrashReporterAPIKey"); }
inline std::string LeaderboardCategory() { return value("LeaderboardCategory"); }
inline std::string CompetitionFeedURL() { return value("CompetitionFeedURL"); }
inline std::string FullEditionStoreURL() { return value("FullEditionStoreURL"); }
inline std::string FreeEditionStoreURL() { return value("FreeEditionStoreURL"); }
inline std::string AdUnitIdentifier() { return value("AdUnitIdentifier"); }
inline std::string AdServerURL() { return value("AdServerURL"); }

}  // namespace popsheet::Settings
