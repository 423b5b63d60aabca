// The real program played with the keyboard: headless replays of `key NAME` and `clipboard TEXT`,
// and the desktop window under Xvfb, sent keys by xdotool.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "tests/e2e/GameFolderTest.h"
#include "tests/e2e/Processes.h"

namespace fs = std::filesystem;
using kit::foundation::Value;

namespace {

using popsheet::test::countContaining;
using popsheet::test::lines;
using popsheet::test::Result;
using popsheet::test::run;
using popsheet::test::slurp;

int pops(const std::vector<std::string>& t) {
  return countContaining(t, " sound pop") + countContaining(t, " sound bonus2") +
         countContaining(t, " sound SillyPop_1");
}

class KeyboardProgramTest : public popsheet::test::GameFolderTest {
 protected:
  KeyboardProgramTest() : GameFolderTest("POPSHEET_CompetitionFeedURL=http://127.0.0.1:9/x") {}
  fs::path config() const { return dir.path() / "config"; }
  // A table with room in it and a name from last time: any score brings up the name panel.
  void seedPreferences() {
    fs::create_directories(config() / "popsheet");
    std::ofstream(config() / "popsheet" / "preferences.json")
        << R"({"topScores": [{"Name": "A", "Score": 500}], "LastTopScorerName": "Annabel"})";
  }
  Value preferences() const { return Value::parse(slurp(config() / "popsheet" / "preferences.json")); }
  std::vector<std::string> replay(const std::string& text) {
    auto script = this->script(text);
    auto trace = dir.path() / "trace.txt";
    auto r = run(env() + POPSHEET_BINARY + " --headless --script " + script.string() + " --trace " + trace.string());
    EXPECT_EQ(r.status, 0) << r.output;
    return lines(slurp(trace));
  }
};

// No mouse at all: the arrows walk the ring over the sheet and Space pops; on the board Tab reaches
// the leaderboard and the share sheet, and Escape is their Done and Cancel.
TEST_F(KeyboardProgramTest, ARoundPoppedWithTheKeyboardOnly) {
  auto t = replay(
      "wait 1\n"
      "key right\n"  // the ring appears at the top-left bubble
      "key space\n"
      "key space\n"  // popped already: nothing
      "key down\nkey space\n"
      "key right\nkey return\n"  // 29 points down is nearer than 30 up
      "key up\nkey space\n"
      "wait 46\n"  // the board
      "key tab\nkey tab\nkey return\n"  // the Game Center button
      "wait 1\nkey escape\nwait 1\n"
      "key shift+tab\nkey space\n"  // the ring is back on the Game Center button; the share button
      "wait 1\nkey escape\nwait 1\n");
  EXPECT_EQ(countContaining(t, "1.000 focus BubbleView 3 64 58 58"), 1) << slurp(dir.path() / "trace.txt");
  EXPECT_EQ(countContaining(t, "1.000 focus BubbleView 3 123 58 58"), 1);
  EXPECT_EQ(countContaining(t, "1.000 focus BubbleView 54 152 58 58"), 1);
  EXPECT_EQ(countContaining(t, "1.000 focus BubbleView 54 93 58 58"), 1);
  EXPECT_EQ(pops(t), 4) << "four bubbles, one of them pressed twice";
  EXPECT_EQ(countContaining(t, "45.000 notify Game Over {\"finalScore\":"), 1);
  EXPECT_EQ(countContaining(t, " present LeaderboardViewController"), 1);
  EXPECT_EQ(countContaining(t, " dismiss LeaderboardViewController"), 1);
  EXPECT_EQ(countContaining(t, " log Did finish with the leaderboard"), 1);
  EXPECT_EQ(countContaining(t, " present ActivityViewController"), 1);
  EXPECT_EQ(countContaining(t, " share cancel"), 1);
  EXPECT_EQ(countContaining(t, " dismiss ActivityViewController"), 1);
}

// The name panel without the return key: Ctrl+A and typing replace the name from last time, and a
// tap on the on-screen Done key stores it.
TEST_F(KeyboardProgramTest, TheNamePanelIsFinishedByATapOnTheDoneKey) {
  seedPreferences();
  auto t = replay(
      "wait 46\n"
      "key ctrl+a\n"
      "type Zed\n"
      "tap 278 458\n"
      "wait 2\n");
  EXPECT_EQ(countContaining(t, "46.000 notify Update Scores {}"), 1) << slurp(dir.path() / "trace.txt");
  EXPECT_EQ(countContaining(t, " vibrate"), 0);
  Value prefs = preferences();
  EXPECT_EQ(prefs.value("LastTopScorerName", ""), "Zed");
  EXPECT_EQ(prefs.at("topScores").at(1).value("Name", ""), "Zed");
}

// A paste goes in whole when the name stays within 18 units; a longer one vibrates and changes nothing.
TEST_F(KeyboardProgramTest, APasteOf18UnitsIsTakenWholeAndOneOf19IsRefused) {
  seedPreferences();
  auto t = replay(
      "wait 46\n"
      "key ctrl+a\nkey backspace\n"
      "clipboard Marie-Cl\xC3\xA9mence Dupr\n"  // 19 units
      "key ctrl+v\n"
      "wait 1\n"
      "clipboard Marie-Cl\xC3\xA9mence Dup\n"  // 18
      "key ctrl+v\n"
      "key return\n"
      "wait 2\n");
  auto vibrations = std::count_if(t.begin(), t.end(), [](auto& l) { return l.find(" vibrate") != std::string::npos; });
  EXPECT_EQ(vibrations, 1);
  EXPECT_EQ(countContaining(t, "46.000 vibrate"), 1) << "the 19-unit paste";
  EXPECT_EQ(countContaining(t, "47.000 notify Update Scores {}"), 1);
  EXPECT_EQ(preferences().value("LastTopScorerName", ""), "Marie-Cl\xC3\xA9mence Dup");
}

// ---- The desktop window ----

// Escape leaves full screen; the name typed at the round's end is in the preferences once Ctrl+Q has
// ended the game, with status 0.
TEST_F(KeyboardProgramTest, EscapeLeavesFullScreenAndCtrlQQuitsWithThePreferencesWritten) {
  if (run("command -v Xvfb && command -v xdotool").status != 0) GTEST_SKIP() << "Xvfb or xdotool missing";
  seedPreferences();
  popsheet::test::XvfbServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  std::string d = "DISPLAY=" + x.display() + " ";
  auto trace = dir.path() / "desktop-trace.txt";
  auto log = dir.path() / "desktop.log";
  popsheet::test::ChildProcess game(POPSHEET_BINARY, {"--scale", "2", "--fullscreen", "--trace", trace.string()},
                                    variables({{"DISPLAY", x.display()},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"POPSHEET_CompetitionFeedURL", "http://127.0.0.1:9/x"}}),
                                    log);
  ASSERT_TRUE(game.started());
  auto window = run(d + "timeout 30 xdotool search --sync --onlyvisible --name Popsheet");
  ASSERT_EQ(window.status, 0) << "no window: " << window.output << slurp(log);
  std::string id = lines(window.output).back();
  // Keys once the game is running its round, so none is lost to a launch still under way.
  ASSERT_TRUE(popsheet::test::waitFor([&] { return slurp(trace).find(" sound gunshot\n") != std::string::npos; }, std::chrono::seconds(60))) << slurp(log);
  run(d + "xdotool windowfocus --sync " + id);
  run(d + "xdotool key --clearmodifiers Escape");
  // (Bare Xvfb has no window manager to make the window fill the screen; the game says what it did.)
  EXPECT_TRUE(popsheet::test::waitFor([&] { return slurp(trace).find(" window windowed\n") != std::string::npos; }, std::chrono::seconds(30)))
      << "still full screen\n" << slurp(trace);

  // The round ends on its own; the panel's field takes a name, Return stores it, Ctrl+Q at once.
  auto after = [&](const std::string& first, const std::string& then) {
    std::string text = slurp(trace);
    auto at = text.find(first);
    return at != std::string::npos && text.find(then, at) != std::string::npos;
  };
  ASSERT_TRUE(popsheet::test::waitFor([&] { return after(" notify Game Over ", " touches allow 0\n"); }, std::chrono::seconds(90))) << slurp(trace);
  run(d + "xdotool key --clearmodifiers ctrl+a BackSpace");
  run(d + "xdotool type --delay 20 Kiki");
  run(d + "xdotool key --clearmodifiers Return ctrl+q");
  ASSERT_TRUE(popsheet::test::waitFor([&] { return !game.running(); }, std::chrono::seconds(30)))
      << "Ctrl+Q did not end the game\n" << slurp(log);
  EXPECT_TRUE(WIFEXITED(game.status()) && WEXITSTATUS(game.status()) == 0) << slurp(log);
  EXPECT_NE(slurp(trace).find(" notify Update Scores {}"), std::string::npos) << slurp(trace);
  EXPECT_EQ(preferences().value("LastTopScorerName", ""), "Kiki");
  auto desktop = Value::parse(slurp(config() / "popsheet" / "desktop.json"));
  EXPECT_EQ(desktop.value("fullScreen", true), false);
}

}  // namespace
