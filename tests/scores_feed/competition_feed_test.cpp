#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Format.h"
#include "scores/CompetitionFeed.h"

namespace feed = popsheet::CompetitionFeed;

namespace {

// LINES lines, each ended by ENDING; line 11 (when there is one) is ELEVENTH.
std::string file(int lines, const std::string& eleventh, const std::string& ending = "\n", bool lastEnded = true) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    // The filler also has three tab-separated fields, so reading the wrong line would yield "not"
    // and fail the test instead of passing as an empty panel.
    text += i == 11 ? eleventh : "line " + std::to_string(i) + "\tnot\tread";
    // With lastEnded false, twelve lines hold eleven endings and so cut into twelve pieces, as
    // many as eleven lines that are each ended, whose last piece is empty.
    if (i < lines || lastEnded) text += ending;
  }
  return text;
}

struct FeedCase {
  const char* name;
  std::optional<std::string> text;
  std::int32_t finalScore;
  // No message means an empty panel, which differs from leaderboard(""): that one still shows its
  // sentence, with nothing in the name's place.
  std::optional<feed::Message> message;
  const char* shown;  // in English, or nullptr for an empty panel
};

feed::Message leaderboard(const std::string& value) { return {feed::kLeaderboardKey, value}; }
feed::Message high(std::int32_t score) { return {feed::kHighScoreKey, score}; }
feed::Message low(std::int32_t score) { return {feed::kLowScoreKey, score}; }

class CompetitionFeedTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(CompetitionFeedTest, ChoosesTheMessageAndItsArgument) {
  const FeedCase& c = GetParam();
  auto message = feed::message(c.text, c.finalScore);
  EXPECT_EQ(message, c.message);
  // Leaves before message is dereferenced; a case that expects no message must also have nullptr
  // as its shown text.
  if (!message || !c.shown) {
    EXPECT_EQ(c.shown, nullptr);
    return;
  }
  // As the board shows it: the translation is the format, the file's value only ever its argument.
  std::string translation = kit::foundation::Bundle::mainBundle().localizedStringForKey(message->key);
  // A lookup that hands back the key itself counts as a missing translation, and the test stops
  // before formatting it.
  ASSERT_NE(translation, message->key) << "an English translation exists";
  EXPECT_EQ(kit::formatArgs(translation, message->arguments()), c.shown);
}

// Three fields, of which the middle one is expected in the message.
const std::string kTop = "gold\tSir Popsalot\t512";

// The score messages change at 150: 150 gives high, 149 gives low. With "\r\n" endings the third
// field becomes "512\r", which does not disturb the name in the second.
INSTANTIATE_TEST_SUITE_P(
    Rules, CompetitionFeedTest,
    ::testing::Values(
        FeedCase{"NoFileScore150", std::nullopt, 150, high(150),
                 "150 pops! Take on the best poppers in Popsheet PRO. Tap here!"},
        FeedCase{"NoFileScore149", std::nullopt, 149, low(149), "149 pops. Warm up without ads in Popsheet PRO. Tap here!"},
        FeedCase{"NoFileScore0", std::nullopt, 0, low(0), "0 pops. Warm up without ads in Popsheet PRO. Tap here!"},
        FeedCase{"EmptyFileIsOnePiece", "", 150, high(150), "150 pops! Take on the best poppers in Popsheet PRO. Tap here!"},
        FeedCase{"ElevenLinesEachEnded", file(11, kTop), 3, leaderboard("Sir Popsalot"),
                 "Top of the PRO leaderboard: Sir Popsalot. Tap to go PRO!"},
        FeedCase{"TwelveLinesLastNotEnded", file(12, kTop, "\n", false), 3, leaderboard("Sir Popsalot"),
                 "Top of the PRO leaderboard: Sir Popsalot. Tap to go PRO!"},
        FeedCase{"TwelveLinesEachEndedIsThirteenPieces", file(12, kTop), 200, high(200),
                 "200 pops! Take on the best poppers in Popsheet PRO. Tap here!"},
        FeedCase{"TenLinesEachEnded", file(10, kTop), 12, low(12), "12 pops. Warm up without ads in Popsheet PRO. Tap here!"},
        FeedCase{"CarriageReturnsStayInThePieces", file(11, kTop, "\r\n"), 3, leaderboard("Sir Popsalot"),
                 "Top of the PRO leaderboard: Sir Popsalot. Tap to go PRO!"},
        FeedCase{"CarriageReturnsAloneDoNotCut", file(11, kTop, "\r"), 150, high(150),
                 "150 pops! Take on the best poppers in Popsheet PRO. Tap here!"},
        FeedCase{"TwoFieldsEmptyPanel", file(11, "gold\tSir Popsalot"), 150, std::nullopt, nullptr},
        FeedCase{"FourFieldsEmptyPanel", file(11, "gold\tSir Popsalot\t512\textra"), 150, std::nullopt, nullptr},
        FeedCase{"NoTabEmptyPanel", file(11, "Sir Popsalot"), 150, std::nullopt, nullptr},
        FeedCase{"EmptyEleventhLineEmptyPanel", file(11, ""), 150, std::nullopt, nullptr},
        FeedCase{"EmptySecondField", file(11, "gold\t\t512"), 150, leaderboard(""),
                 "Top of the PRO leaderboard: . Tap to go PRO!"},
        FeedCase{"ValueIsNeverAFormat", file(11, "x\t%@ %d %n %1$@ %%\ty"), 150, leaderboard("%@ %d %n %1$@ %%"),
                 "Top of the PRO leaderboard: %@ %d %n %1$@ %%. Tap to go PRO!"},
        FeedCase{"OtherLinesAreNotRead", std::string(10, '\n') + kTop + "\n", 0, leaderboard("Sir Popsalot"),
                 "Top of the PRO leaderboard: Sir Popsalot. Tap to go PRO!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
