/*
 * Feeds fixed texts to the headless replay parsers and compares the results with values written
 * out by hand. Scripts go through parseReplayScript, which gives either a list of commands or no
 * value and a message in the caller's string. Start dates go through parseStartDate, which gives
 * seconds or no value. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>

#include "kit/backend/headless/Replay.h"

using kit::backend::headless::parseReplayScript;
using Kind = kit::backend::headless::ReplayCommand::Kind;

namespace {

TEST(ReplayScript, ParsesEveryCommandWithCommentsAndBlankLines) {
  std::string error;
  // One line ends in CR LF among LF ones, and must parse alike. A # after tap's numbers starts a
  // comment, but after type it belongs to the text.
  auto commands = parseReplayScript(
      "# a round\n"
      "\n"
      "wait 0.5\n"
      "tap 30 93   # first bubble\n"
      "down 2 10 20\r\n"
      "move 2 11.5 21\n"
      "up 2 12 22\n"
      "type Ann # not a comment: typed\n"
      "type \n"
      "key return\n"
      "key backspace\n"
      "screenshot board-1\n"
      "quit\n",
      &error);
  // Stops the test here on a refusal, since the checks below dereference the optional.
  ASSERT_TRUE(commands) << error;
  std::vector<Kind> kinds;
  for (auto& c : *commands) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Wait, Kind::Tap, Kind::Down, Kind::Move, Kind::Up, Kind::Type, Kind::Type,
                                      Kind::KeyReturn, Kind::KeyBackspace, Kind::Screenshot, Kind::Quit}));
  EXPECT_DOUBLE_EQ((*commands)[0].seconds, 0.5);
  EXPECT_EQ((*commands)[1].point.y, 93);
  EXPECT_EQ((*commands)[3].touch, 2);
  EXPECT_DOUBLE_EQ((*commands)[3].point.x, 11.5);
  EXPECT_EQ((*commands)[5].text, "Ann # not a comment: typed");
  EXPECT_EQ((*commands)[6].text, "");
  EXPECT_EQ((*commands)[9].text, "board-1");
  EXPECT_EQ((*commands)[9].line, 12);
}

TEST(ReplayScript, RefusesBadLinesWithTheirNumber) {
  struct Case {
    const char* script;
    const char* error;
  };
  std::vector<Case> cases = {
      {"wait\n", "line 1: wait takes seconds, 0 or more"},
      {"wait -1\n", "line 1: wait takes seconds, 0 or more"},
      {"wait nan\n", "line 1: wait takes seconds, 0 or more"},
      {"tap 1\n", "line 1: tap takes X Y"},
      {"wait 1\ntap 1 2 3\n", "line 2: tap takes X Y"},
      {"down x 1 2\n", "line 1: down takes N X Y"},
      {"key hyper\n", "line 1: key takes a NAME such as left, space, tab, shift+tab, return or ctrl+a"},
      {"key ctrl+\n", "line 1: key takes a NAME such as left, space, tab, shift+tab, return or ctrl+a"},
      {"key left right\n", "line 1: key takes a NAME such as left, space, tab, shift+tab, return or ctrl+a"},
      {"screenshot ../../etc/x\n", "line 1: screenshot takes a NAME of letters, digits, '.', '_' and '-'"},
      {"screenshot a/b\n", "line 1: screenshot takes a NAME of letters, digits, '.', '_' and '-'"},
      {"screenshot ..\n", "line 1: screenshot takes a NAME of letters, digits, '.', '_' and '-'"},
      {"jump 1\n", "line 1: unknown command 'jump'"},
  };
  for (auto& c : cases) {
    // Fresh for each case, so a message left by an earlier one cannot match.
    std::string error;
    EXPECT_FALSE(parseReplayScript(c.script, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
}

}  // namespace

namespace {

TEST(ReplayStartDate, ReadsISODatesInUTCAndRefusesTheRest) {
  using kit::backend::headless::parseStartDate;
  // Seconds count from 1970-01-01 UTC, and an offset is subtracted: 14:05:30+01:00 and
  // 12:35:30-00:30 are both 13:05:30 UTC, 47130 seconds into the day.
  const struct {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"1970-01-01", 0},
      {"2026-12-18", 1797552000},
      {"2026-12-18T13:05", 1797552000 + 13 * 3600 + 5 * 60},
      {"2026-12-18T13:05:30Z", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2026-12-18 13:05:30", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2026-12-18T14:05:30+01:00", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2026-12-18T12:35:30-00:30", 1797552000 + 13 * 3600 + 5 * 60 + 30},
      {"2024-02-29", 1709164800},
      {"2025-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-18T24:00", std::nullopt},
      {"2026-12-18T13", std::nullopt},
      {"2026-12-18T13:05:30.5Z", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"18/12/2026", std::nullopt},
      {"2026-12-18Z ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Compares optionals, so the epoch's 0 stays distinct from a refusal. Whole seconds of this
    // size are exact in a double.
    EXPECT_EQ(parseStartDate(c.text), c.seconds);
  }
}

}  // namespace
