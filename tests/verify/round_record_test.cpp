// The round record's text: one spelling per record, and a parser that refuses everything else with
// a reason.

#include <gtest/gtest.h>

#include <string>

#include "verify/RoundRecord.h"

namespace popsheet::verify {
namespace {

// The record behind kSampleText. Its seed is the largest 64-bit number, two touches share the
// instant 33000, one finger is -1 and one x is negative, all of which the parser has to accept.
RoundRecord sample() {
  RoundRecord r;
  r.rulesVersion = "0123456789abcdef";
  r.edition = "desktop";
  r.build = "popsheet 0.1.0 (test build)";
  r.layout = 460;
  r.seed = 18446744073709551615ULL;
  // Three bubbles; one without a value is written as a dash, so the line reads 3 - -2000000 - with
  // the count first.
  r.sheet = {std::nullopt, -2000000, std::nullopt};
  r.score = 12;
  r.pops = 9;
  // Points are whole hundredths: 3200 is written 32.00 and -5 is written -0.05, with both
  // decimals.
  r.touches = {{0, TouchPhase::Begin, 0, 3200, 9300},
               {16667, TouchPhase::Move, 0, 3250, 9301},
               {33000, TouchPhase::End, 0, -5, 100000},
               {33000, TouchPhase::Cancel, -1, 0, 7}};
  return r;
}

const char* kSampleText =
    "popsheet-round 1\n"
    "rules 0123456789abcdef\n"
    "edition desktop\n"
    "build popsheet 0.1.0 (test build)\n"
    "layout 460\n"
    "seed 18446744073709551615\n"
    "sheet 3 - -2000000 -\n"
    "score 12\n"
    "pops 9\n"
    "touches 4\n"
    "0 b 0 32.00 93.00\n"
    "16667 m 0 32.50 93.01\n"
    "33000 e 0 -0.05 1000.00\n"
    "33000 c -1 0.00 0.07\n";

TEST(RoundRecord, WritesOneTextAndReadsItBackAsTheSameRecord) {
  EXPECT_EQ(writeRoundRecord(sample()), kSampleText);
  auto parsed = parseRoundRecord(kSampleText);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_EQ(*parsed.record, sample());
  EXPECT_EQ(parsed.record->touches[2].x(), -0.05);
  // A SHA-256 digest in hexadecimal: 32 bytes, two digits each. The value for abc is widely
  // published, so it checks the digest independently of this code.
  EXPECT_EQ(recordDigest(kSampleText).size(), 64u);
  EXPECT_EQ(recordDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(recordDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RoundRecord, RefusesEveryOtherSpellingWithItsReason) {
  // Changes the first place where from occurs, so from has to be long enough to hit the line
  // meant. If it does not occur, the check names it and the replace then throws.
  auto with = [](const std::string& from, const std::string& to) {
    std::string text = kSampleText;
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Some texts mean the same value as the sample, such as layout 0460 or 32.5 for 32.50. They are
  // refused all the same, since one record must not have two texts and with them two digests.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"", "empty"},
      {std::string(kSampleText).substr(0, std::string(kSampleText).size() - 1), "does not end with a line feed"},
      {with("popsheet-round 1", "popsheet-round 2"), "line 1: format version 2"},
      {with("popsheet-round 1", "popsheet-round"), "line 1: not a round record"},
      {with("rules 0123456789abcdef\n", ""), "line 2: expected the rules line"},
      {with("rules 0123456789abcdef", "rules 0123456789ABCDEF"), "line 2: rules: not a version"},
      {with("edition desktop", "edition phone"), "line 3: edition"},
      {with("build popsheet", "build  popsheet"), "line 4: a control character, or spaces"},
      {with("layout 460", "layout 0460"), "line 5: layout"},
      {with("layout 460", "layout 99"), "line 5: layout"},
      {with("seed 18446744073709551615", "seed 18446744073709551616"), "line 6: seed"},
      {with("seed 18446744073709551615", "seed -1"), "line 6: seed"},
      {with("sheet 3 - -2000000 -", "sheet 4 - -2000000 -"), "line 7: sheet: fewer bubbles"},
      {with("sheet 3 - -2000000 -", "sheet 2 - -2000000 -"), "line 7: sheet: more bubbles"},
      {with("sheet 3 - -2000000 -", "sheet 3 - 2000000 -"), "line 7: sheet: bubble 2"},
      {with("sheet 3 - -2000000 -", "sheet 3 - -0 -"), "line 7: sheet: bubble 2"},
      {with("score 12", "score +12"), "line 8: score"},
      {with("pops 9", "pops 9 "), "line 9: a control character, or spaces"},
      {with("touches 4", "touches 5"), "fewer touches than the count"},
      {with("touches 4", "touches 3"), "line 14: more lines than the touch count"},
      {with("touches 4", "touches 8193"), "line 10: touches: not a count"},
      {with("16667 m", "-1 m"), "line 12: the touch's time"},
      {with("33000 e", "1 e"), "line 13: touches out of time order"},
      {with("16667 m", "16667 x"), "line 12: the touch's phase"},
      {with("16667 m 0", "16667 m -2"), "line 12: the touch's finger"},
      {with("32.50", "32.5"), "line 12: the touch's point"},
      {with("0.00 0.07", "-0.00 0.07"), "line 14: the touch's point"},
      {with("32.50 93.01", "32.50 93.01 7"), "line 12: a touch is"},
      {with("32.50 93.01\n", "32.50 93.01\r\n"), "line 12: a touch is"},
      {std::string(kSampleText) + "\n", "more lines than the touch count"},
      {std::string(kMaxRecordBytes + 1, 'x'), "larger than 262144 bytes"},
  };
  for (const auto& tc : cases) {
    // The last case is 262145 characters long, so the trace shows only the first 200.
    SCOPED_TRACE(tc.text.substr(0, 200));
    auto parsed = parseRoundRecord(tc.text);
    EXPECT_FALSE(parsed.ok());
    // The reason need only be a part of the message: the parser may say more, but a line number or
    // field named in the reason has to match.
    EXPECT_NE(parsed.error.find(tc.reason), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace popsheet::verify
