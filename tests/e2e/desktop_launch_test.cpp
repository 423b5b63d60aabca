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

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string output;
};

// Runs COMMAND (the test's own fixed text) through /bin/sh, stdout and stderr together.
Result run(const std::string& command) {
  Result r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class LaunchTest : public ::testing::Test {
 protected:
  popsheet::test::TempDir dir;
  std::string env() const {
    auto d = dir.path().string();
    return "env XDG_CONFIG_HOME=" + d + "/config XDG_CACHE_HOME=" + d + "/cache XDG_DATA_HOME=" + d +
           "/data XDG_STATE_HOME=" + d + "/state LANG=en_US.UTF-8 LANGUAGE= SDL_AUDIODRIVER=dummy ";
  }
  fs::path script(const std::string& text) {
    auto p = dir.path() / "script.txt";
    std::ofstream(p) << text;
    return p;
  }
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

}  // namespace
