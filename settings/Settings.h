#pragma once
// The game's settings: values fixed when the game is built, which app/ fills in at launch (with the
// run-time overrides it allows) and the game reads. A setting never filled in reads as empty. Secrets
// among them (the crash reporter key) are never logged. Main thread only.

#include <string>
#include <string_view>

namespace popsheet::Settings {

void setValue(std::string_view name, std::string value);
std::string value(std::string_view name);

inline std::string CrashReporterAPIKey() { return value("CrashReporterAPIKey"); }
inline std::string LeaderboardCategory() { return value("LeaderboardCategory"); }
inline std::string CompetitionFeedURL() { return value("CompetitionFeedURL"); }
inline std::string FullEditionStoreURL() { return value("FullEditionStoreURL"); }
inline std::string FreeEditionStoreURL() { return value("FreeEditionStoreURL"); }
inline std::string AdUnitIdentifier() { return value("AdUnitIdentifier"); }
inline std::string AdServerURL() { return value("AdServerURL"); }
// The shared leaderboard service's base address (without "/v1"); empty keeps the game services local.
inline std::string GameServicesURL() { return value("GameServicesURL"); }

}  // namespace popsheet::Settings
