// The real program as a player starts it: without a display, offline, and its window on an X display
// of a given size (Xvfb, which picks a free display number itself).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/GameFolderTest.h"
#include "tests/e2e/Processes.h"

namespace fs = std::filesystem;

namespace {

using popsheet::test::countContaining;
using popsheet::test::lines;
using popsheet::test::Result;
using popsheet::test::run;
using popsheet::test::slurp;

// The game started by the test itself, so the test can wait for it and nothing outlives it.
class Game {
 public:
  explicit Game(const std::string& command) {
    _pid = fork();
    if (_pid == 0) {
      execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), (char*)nullptr);
      _exit(127);
    }
  }
  // SIGTERM quits the game as closing the window does; the status it ends with.
  int stop() {
    if (_pid <= 0) return -1;
    kill(_pid, SIGTERM);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Game() {
    if (_pid > 0) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
  }

 private:
  pid_t _pid = -1;
};

class LaunchTest : public popsheet::test::GameFolderTest {
 protected:
  LaunchTest() : GameFolderTest("LANGUAGE= SDL_AUDIODRIVER=dummy") {}
};

// Without a display the game must not run unseen (SDL would fall back to drawing off screen): one
// line says why, and the status is 1. `timeout` only keeps a broken build from hanging the suite.
TEST_F(LaunchTest, WithoutADisplayTheGameSaysSoInOneLineAndExitsOne) {
  struct Case {
    const char* name;
    const char* display;  // DISPLAY's value; empty: unset
  };
  for (const Case& c : {Case{"no DISPLAY", ""}, Case{"a DISPLAY that answers nothing", ":65000"}}) {
    std::string unset = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u DISPLAY ";
    std::string display = *c.display ? std::string("DISPLAY=") + c.display + " " : std::string();
    auto r = run(unset + env().substr(4) + display + "timeout 60 " + POPSHEET_BINARY);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.output;
    int ours = 0;
    for (auto& l : lines(r.output)) ours += l.find("popsheet[") != std::string::npos;
    EXPECT_EQ(ours, 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find("No display"), std::string::npos) << c.name << ": " << r.output;
  }
}

// --offline: a whole round and its board with no http line in the trace, however the feed and the ad
// server are set; the feed and the ad fail as with no network, and the board still shows its panel.
TEST_F(LaunchTest, OfflineRoundUsesNoNetwork) {
  auto trace = dir.path() / "trace.txt";
  auto r = run(env() + "POPSHEET_CompetitionFeedURL=http://127.0.0.1:9/feed POPSHEET_AdServerURL=http://127.0.0.1:9/ad " +
               POPSHEET_BINARY + " --offline --headless --script " +
               script("wait 1\ntap 32 93\nwait 46\nscreenshot board\n").string() + " --trace " + trace.string() +
               " --screenshots " + (dir.path() / "shots").string());
  ASSERT_EQ(r.status, 0) << r.output;
  auto t = lines(slurp(trace));
  int http = 0, adFailed = 0, board = 0;
  for (auto& l : t) {
    http += l.find(" http ") != std::string::npos;
    adFailed += l.find(" ad failed") != std::string::npos;
    board += l.find(" notify Game Over ") != std::string::npos;
  }
  EXPECT_EQ(http, 0) << slurp(trace);
  EXPECT_EQ(adFailed, 1) << slurp(trace);
  EXPECT_EQ(board, 1);
  EXPECT_TRUE(fs::exists(dir.path() / "shots/board.png"));
}

// The window opens inside the display's usable area, shrunk to a real scale when the asked one does
// not fit (--scale 3 on a 1200-pixel display), never below the 1x screen, which is its minimum; full
// screen covers the display even on an X server with no window manager to grant the request, and
// leaving it gives the window back its place.
TEST_F(LaunchTest, WindowOpensInsideTheDisplayAndFullScreenCoversIt) {
  if (run("command -v Xvfb && command -v xdotool && command -v xprop").status != 0) {
    GTEST_SKIP() << "Xvfb, xdotool or xprop missing";
  }
  struct Case {
    const char* name;
    const char* display;
    const char* options;
    const char* geometry;  // what xdotool reports once the window is placed
  };
  const Case cases[] = {
      {"--scale 3 on 1920 x 1200", "1920x1200", "--scale 3 --window", "Position: 573,40 (screen: 0)\n  Geometry: 773x1160"},
      {"--scale 3 on a display too small for 2", "800x600", "--scale 3 --window", "Position: 213,40 (screen: 0)\n  Geometry: 373x560"},
      {"a display smaller than the 1x screen", "640x480", "--scale 2 --window", "Geometry: 320x480"},
      {"--scale 1.5", "1920x1200", "--scale 1.5 --window", "Geometry: 480x720"},
      {"full screen on 1920 x 1200", "1920x1200", "--fullscreen", "Position: 0,0 (screen: 0)\n  Geometry: 1920x1200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    popsheet::test::XvfbServer x(std::string(c.display) + "x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string d = "DISPLAY=" + x.display() + " ";
    Game game(env() + d + POPSHEET_BINARY + " " + c.options + " > " + (dir.path() / "game.log").string() + " 2>&1");
    auto window = run(d + "timeout 120 xdotool search --sync --onlyvisible --name Popsheet");
    ASSERT_EQ(window.status, 0) << window.output << slurp(dir.path() / "game.log");
    std::string id = lines(window.output).back();
    // The game places the window once it is shown, and gives it its minimum size once it can draw
    // in it: wait for those states, a bounded number of looks.
    bool windowed = std::string(c.options).find("--window") != std::string::npos;
    std::string geometry, hints;
    auto placed = [&] {
      return geometry.find(c.geometry) != std::string::npos &&
             (!windowed || hints.find("minimum size: 320 by 480") != std::string::npos);
    };
    for (int i = 0; i < 5000 && !placed(); ++i) {
      geometry = run(d + "xdotool getwindowgeometry " + id).output;
      if (windowed) hints = run(d + "xprop -id " + id + " WM_NORMAL_HINTS").output;
    }
    EXPECT_NE(geometry.find(c.geometry), std::string::npos) << geometry;
    if (windowed) {
      EXPECT_NE(hints.find("minimum size: 320 by 480"), std::string::npos) << hints;
    }
    if (!windowed) {
      // F11 leaves full screen: the window comes back at the size and place it opened with.
      run(d + "xdotool key --window " + id + " F11");
      // The window is resized and moved in two steps: wait for both.
      const std::string restored = "Position: 640,140 (screen: 0)\n  Geometry: 640x960";
      for (int i = 0; i < 5000 && geometry.find(restored) == std::string::npos; ++i) {
        geometry = run(d + "xdotool getwindowgeometry " + id).output;
      }
      EXPECT_NE(geometry.find(restored), std::string::npos) << geometry;
    }
    // Stopped, and waited for: nothing outlives the test. (Its status is not judged: under the
    // sanitizers the X and GL libraries that SDL unloads at exit are reported as leaking.)
    game.stop();
  }
}

}  // namespace
