#pragma once
// The competition file and the message it makes for the end-game board's panel about the paid
// edition. Rules only, no drawing: the board calls message() with its DataGrabber's stringContents()
// and the round's final score at every drawing, looks the key up in the localization and formats the
// translation with the argument (kit::formatArgs(translation, message->arguments())). The value taken
// from the file is only ever that argument, never part of a format.
//
// The file, as the game reads it: cut at every line feed (a carriage return is no separator) it must
// give exactly 12 pieces; piece 11 then holds exactly three tab-separated fields, of which field 2 is
// the value shown. Nothing else in it is read.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/foundation/Format.h"

namespace popsheet::CompetitionFeed {

// Where the board's DataGrabber keeps the file, inside the caches folder, and the age in hours past
// which the board asks for it again.
inline constexpr const char* kLocalPath = "proScores.txt";
inline constexpr float kMaximumAgeInHours = 36;

inline constexpr const char* kLeaderboardKey = "PopsheetPRO:Leaderboard";  // one string argument
inline constexpr const char* kHighScoreKey = "PopsheetPRO:High Score";     // one integer argument
inline constexpr const char* kLowScoreKey = "PopsheetPRO:Low Score";       // one integer argument

// Scores above this one get the high-score message.
inline constexpr std::int32_t kHighestLowScore = 149;

struct Message {
  std::string key;
  std::variant<std::string, std::int32_t> argument;

  // The argument as kit::formatArgs takes it; from a message that is done with, the value is moved
  // rather than copied (it can be megabytes long).
  std::vector<kit::FormatArg> arguments() const&;
  std::vector<kit::FormatArg> arguments() &&;
  bool operator==(const Message&) const = default;
};

// The panel's message for FILETEXT (nullopt: no file, or not UTF-8) and FINALSCORE; nullopt when the
// panel stays empty (a usable file whose piece 11 is not three fields).
std::optional<Message> message(const std::optional<std::string>& fileText, std::int32_t finalScore);

}  // namespace popsheet::CompetitionFeed
