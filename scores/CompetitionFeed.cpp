/*
 * Picks the end-game message from the competition file's text or, failing that, from the final
 * score. message() checks the file's shape before cutting it, and arguments() then turns the
 * chosen value into the list the formatter takes.
 */
#include "scores/CompetitionFeed.h"

#include <cstring>
#include <string_view>

namespace popsheet::CompetitionFeed {
namespace {

constexpr std::size_t kUsablePieceCount = 12;
constexpr std::size_t kValuePiece = 11;  // counted from 1
constexpr std::size_t kFieldCount = 3;
constexpr std::size_t kValueField = 2;  // counted from 1

// The pieces of TEXT cut at every SEPARATOR; an empty text is one empty piece.
std::vector<std::string_view> cut(std::string_view text, char separator) {
  // The pieces are views into text, which must outlive them. A separator at the end yields a last
  // empty piece.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::vector<kit::FormatArg> Message::arguments() const& {
  if (auto* text = std::get_if<std::string>(&argument)) return {*text};
  return {static_cast<std::int64_t>(std::get<std::int32_t>(argument))};
}

std::vector<kit::FormatArg> Message::arguments() && {
  std::vector<kit::FormatArg> out;
  if (auto* text = std::get_if<std::string>(&argument)) {
    // Building the vector from a braced list would copy the string, since the elements of such a
    // list are const.
    out.emplace_back(std::move(*text));
  } else {
    out.emplace_back(static_cast<std::int64_t>(std::get<std::int32_t>(argument)));
  }
  return out;
}

std::optional<Message> message(const std::optional<std::string>& fileText, std::int32_t finalScore) {
  if (fileText) {
    // Counting first keeps a large file that is no competition file from being cut up in full.
    std::size_t lineFeeds = 0;
    const char* at = fileText->data();
    const char* end = at + fileText->size();
    // Stopping at the twelfth line feed is enough, as that already means 13 pieces.
    while (lineFeeds < kUsablePieceCount &&
           (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))))) {
      ++lineFeeds;
      ++at;
    }
    // Eleven line feeds make 12 pieces, so 11 lines that each end in a line feed also qualify.
    if (lineFeeds + 1 == kUsablePieceCount) {
      auto pieces = cut(*fileText, '\n');
      auto fields = cut(pieces[kValuePiece - 1], '\t');
      // A wrong field count leaves the panel empty instead of falling back to the score messages.
      if (fields.size() != kFieldCount) return std::nullopt;
      return Message{kLeaderboardKey, std::string(fields[kValueField - 1])};
    }
  }
  // A missing file or another piece count ends here: 149 gives the low-score key, 150 the
  // high-score one.
  return Message{finalScore > kHighestLowScore ? kHighScoreKey : kLowScoreKey, finalScore};
}

}  // namespace popsheet::CompetitionFeed
