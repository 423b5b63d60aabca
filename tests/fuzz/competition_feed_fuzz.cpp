// Fuzz target for the competition file's rules and for formatting their message with the English
// translation: no input may crash, read out of bounds, or make the file's value act as a format.

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Format.h"
#include "scores/CompetitionFeed.h"
#include "tests/fuzz/CompetitionFeedFuzz.h"

namespace popsheet::fuzz {
namespace {

namespace feed = CompetitionFeed;

// The English table straight from the source tree, so the libFuzzer build needs no bundle.
const kit::foundation::Bundle& english() {
  static kit::foundation::Bundle* bundle = [] {
    auto* b = new kit::foundation::Bundle(std::string(POPSHEET_TEST_SOURCE_DIR) + "/../resources");
    b->setLanguages({"en"});
    return b;
  }();
  return *bundle;
}

// TRANSLATION with its one placeholder PLACEHOLDER replaced by VALUE, or nullopt when it does not
// hold exactly that one conversion and nothing else starting with '%'.
std::optional<std::string> substituted(const std::string& translation, const std::string& placeholder,
                                       const std::string& value) {
  std::size_t at = translation.find(placeholder);
  if (at == std::string::npos || translation.find('%', at + placeholder.size()) != std::string::npos ||
      translation.find('%') != at)
    return std::nullopt;
  return translation.substr(0, at) + value + translation.substr(at + placeholder.size());
}

}  // namespace

std::string competitionFeedViolation(const std::uint8_t* data, std::size_t size) {
  bool noFile = size > 0 && (data[0] & 1);
  std::size_t offset = size > 0 ? 1 : 0;
  std::uint8_t scoreBytes[4] = {0, 0, 0, 0};
  std::size_t scoreLength = std::min<std::size_t>(4, size - offset);
  if (scoreLength) std::memcpy(scoreBytes, data + offset, scoreLength);
  offset += scoreLength;
  std::int32_t score = static_cast<std::int32_t>(static_cast<std::uint32_t>(scoreBytes[0]) |
                                                 static_cast<std::uint32_t>(scoreBytes[1]) << 8 |
                                                 static_cast<std::uint32_t>(scoreBytes[2]) << 16 |
                                                 static_cast<std::uint32_t>(scoreBytes[3]) << 24);
  std::optional<std::string> text;
  if (!noFile) text = std::string(reinterpret_cast<const char*>(data) + offset, size - offset);

  auto message = feed::message(text, score);

  // What the rules say, worked out another way: by positions of the separators.
  std::optional<std::string> value;  // set when the file is usable
  bool emptyPanel = false;
  if (text) {
    std::size_t lineFeeds = 0, start = 0, end = 0;
    for (std::size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] != '\n') continue;
      ++lineFeeds;
      if (lineFeeds == 10) start = i + 1;
      if (lineFeeds == 11) end = i;
    }
    if (lineFeeds == 11) {
      std::string piece = text->substr(start, end - start);
      std::size_t tab1 = piece.find('\t');
      std::size_t tab2 = tab1 == std::string::npos ? tab1 : piece.find('\t', tab1 + 1);
      bool three = tab2 != std::string::npos && piece.find('\t', tab2 + 1) == std::string::npos;
      if (three) {
        value = piece.substr(tab1 + 1, tab2 - tab1 - 1);
      } else {
        emptyPanel = true;
      }
    }
  }

  if (emptyPanel) return message ? "a panel where it must stay empty: " + message->key : "";
  if (!message) return "an empty panel where a message is due";
  std::string expectedKey =
      value ? feed::kLeaderboardKey : (score > feed::kHighestLowScore ? feed::kHighScoreKey : feed::kLowScoreKey);
  if (message->key != expectedKey) return "key " + message->key + ", expected " + expectedKey;

  std::string translation = english().localizedStringForKey(message->key);
  if (translation == message->key) return "no English translation for " + message->key;
  std::string shown = kit::formatArgs(translation, message->arguments());
  std::optional<std::string> expected =
      value ? substituted(translation, "%@", *value) : substituted(translation, "%d", std::to_string(score));
  if (!expected) return "the English translation of " + message->key + " is not a one-placeholder format";
  if (shown != *expected) return "shown '" + shown + "', expected '" + *expected + "'";
  return "";
}

}  // namespace popsheet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!popsheet::fuzz::competitionFeedViolation(data, size).empty()) std::abort();
  return 0;
}
