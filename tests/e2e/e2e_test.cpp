// The real program: headless replays through the command line, the desktop window under Xvfb with
// mouse clicks from xdotool, and an installed copy.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/GameFolderTest.h"
#include "tests/e2e/Processes.h"

namespace fs = std::filesystem;

namespace {

using popsheet::test::countContaining;
using popsheet::test::lines;
using popsheet::test::Result;
using popsheet::test::run;
using popsheet::test::slurp;

class ProgramTest : public popsheet::test::GameFolderTest {
 protected:
  ProgramTest() : GameFolderTest("LANGUAGE= POPSHEET_CompetitionFeedURL=http://127.0.0.1:9/x") {}
};

TEST_F(ProgramTest, HelpAndVersionPrintToStdoutAndExitZero) {
  auto help = run(std::string(POPSHEET_BINARY) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--headless --script FILE"), std::string::npos);
  auto version = run(std::string(POPSHEET_BINARY) + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("popsheet ", 0), 0u);
  EXPECT_EQ(run(std::string(POPSHEET_BINARY) + " --bogus").status, 2);
}

// Launch to the end of a first round and the board, replayed from a script.
TEST_F(ProgramTest, ReplayPlaysAFirstRoundToTheBoard) {
  auto s = script(
      "wait 1\n"
      "tap 32 93\n"
      "tap 83 122   # the second column starts lower\n"
      "tap 32 93    # popped already: nothing\n"
      "down 1 134 93\nmove 1 185 122\nup 1 185 122\n"
      "screenshot sheet\n"
      "wait 44\n"
      "wait 2\n"
      "screenshot board\n");
  auto shots = dir.path() / "shots";
  auto trace = dir.path() / "trace.txt";
  auto r = run(env() + POPSHEET_BINARY + " --headless --script " + s.string() + " --screenshots " + shots.string() +
               " --trace " + trace.string());
  ASSERT_EQ(r.status, 0) << r.output;
  auto t = lines(slurp(trace));
  ASSERT_FALSE(t.empty());
  auto firstTouches = std::find_if(t.begin(), t.end(), [](auto& l) { return l.find(" touches ") != std::string::npos; });
  ASSERT_NE(firstTouches, t.end());
  EXPECT_EQ(*firstTouches, "0.000 touches ignore 1");
  EXPECT_EQ(countContaining(t, "0.000 sound gunshot"), 1);
  EXPECT_EQ(countContaining(t, "0.000 touches allow 0"), 1);
  int pops = countContaining(t, " sound pop") + countContaining(t, " sound bonus2") + countContaining(t, " sound SillyPop_1");
  EXPECT_EQ(pops, 3);  // two taps and the touch that slid; the second tap on a popped bubble and the slide add none
  EXPECT_EQ(countContaining(t, "40.000 sound tickin2"), 1);
  EXPECT_EQ(countContaining(t, "44.000 sound tickin2"), 1);
  EXPECT_EQ(countContaining(t, "45.000 sound horn"), 2);
  EXPECT_EQ(countContaining(t, "45.000 notify Game Over {\"finalScore\":"), 1);
  EXPECT_EQ(countContaining(t, "45.300 touches allow 0"), 1);
  EXPECT_TRUE(fs::exists(shots / "sheet.png"));
  EXPECT_TRUE(fs::exists(shots / "board.png"));
}

// Two rounds end to end: a qualifying score with a name, Play Again, and a score that does not enter.
TEST_F(ProgramTest, ReplayPlaysTwoRoundsWithANameInBetween) {
  std::string text;
  for (int pass = 0; pass < 3; ++pass) {  // three sweeps over the sheet: over a hundred points
    text += "wait 1\n";
    for (int column = 0; column < 6; ++column) {
      int x = 3 + 51 * column + 29, y = (column % 2 ? 73 : 44) + 20 + 29;
      for (int i = 0; i < (column % 2 ? 6 : 7); ++i) text += "tap " + std::to_string(x) + " " + std::to_string(y + 59 * i) + "\n";
    }
    text += "wait 11.5\n";
  }
  text += "wait 12.5\n"  // 50 s: the board, with the name panel
          "type Ann\nkey return\nwait 1\n"
          "tap 160 330\n"  // 51 s: Play Again
          "wait 46.5\n";   // the second round ends at 97 s with no pops
  auto trace = dir.path() / "trace.txt";
  auto r = run(env() + POPSHEET_BINARY + " --headless --script " + script(text).string() + " --trace " + trace.string());
  ASSERT_EQ(r.status, 0) << r.output;
  auto t = lines(slurp(trace));
  auto index = [&](const std::string& what, std::size_t from = 0) {
    for (std::size_t i = from; i < t.size(); ++i) if (t[i].find(what) != std::string::npos) return i;
    return t.size();
  };
  EXPECT_EQ(countContaining(t, "45.000 sound horn"), 2);
  EXPECT_EQ(countContaining(t, "45.000 touches ignore 1"), 1);
  EXPECT_EQ(countContaining(t, "45.300 touches allow 0"), 1);
  std::size_t score = index(" games score "), auth = index(" games auth");
  EXPECT_LT(score, auth) << "the first score is reported before any sign-in";
  EXPECT_LT(index("notify Update Scores {}"), auth) << "a qualifying score signs in after the name is stored";
  EXPECT_EQ(countContaining(t, "51.000 touches ignore 1"), 1);
  EXPECT_EQ(countContaining(t, "52.000 sound gunshot"), 1) << "the next round starts when the flip back ends";
  EXPECT_EQ(countContaining(t, "52.000 touches allow 0"), 1);
  EXPECT_EQ(countContaining(t, "97.000 sound horn"), 2);
  std::size_t second = index("97.000 games score ");
  ASSERT_LT(second, t.size());
  std::size_t nextGames = index(" games ", second + 1);
  ASSERT_LT(nextGames, t.size());
  EXPECT_EQ(t[nextGames], "97.000 games auth") << "no panel: sign-in at once";
  EXPECT_EQ(countContaining(t, "notify Update Scores"), 1);
}

// Two volleys over the whole sheet; with SHOTS, a screenshot after every third tap and every wait.
std::string twoVolleys(bool shots) {
  std::string text;
  int n = 0, taps = 0;
  auto shot = [&] {
    if (shots) text += "screenshot s" + std::to_string(n++) + "\n";
  };
  for (int pass = 0; pass < 2; ++pass) {
    text += "wait 1\n";
    shot();
    for (int column = 0; column < 6; ++column) {
      int x = 3 + 51 * column + 29, y = (column % 2 ? 73 : 44) + 20 + 29;
      for (int i = 0; i < (column % 2 ? 6 : 7); ++i) {
        text += "tap " + std::to_string(x) + " " + std::to_string(y + 59 * i) + "\n";
        if (++taps % 3 == 0) shot();
        text += "wait 0.05\n";
      }
    }
    text += "wait 11.5\n";
    shot();
  }
  return text + "wait 25\n";  // the board
}

// A popped bubble's picture is drawn from the random source at every draw; the replay draws at its
// frames whether or not a screenshot is taken, so screenshots change no outcome.
TEST_F(ProgramTest, ScreenshotsChangeNothingInAReplay) {
  std::vector<std::string> traces[2];
  for (bool shots : {false, true}) {
    auto s = dir.path() / (shots ? "with.txt" : "without.txt");
    std::ofstream(s) << twoVolleys(shots);
    auto trace = dir.path() / (shots ? "with-trace.txt" : "without-trace.txt");
    fs::remove_all(dir.path() / "config");  // both start from no high scores
    // A fresh competition file: no download, whose answer would come in real time, not virtual.
    fs::create_directories(dir.path() / "cache/popsheet");
    std::ofstream(dir.path() / "cache/popsheet/proScores.txt") << "fresh\n";
    auto r = run(env() + POPSHEET_BINARY + " --scale 1 --headless --script " + s.string() + " --screenshots " +
                 (dir.path() / "shots").string() + " --trace " + trace.string());
    ASSERT_EQ(r.status, 0) << r.output;
    traces[shots] = lines(slurp(trace));
  }
  EXPECT_TRUE(fs::exists(dir.path() / "shots/s29.png"));
  ASSERT_EQ(countContaining(traces[0], " sound pop") + countContaining(traces[0], " sound bonus2") +
                countContaining(traces[0], " sound SillyPop_1"),
            78)
      << "every tap pops";
  ASSERT_EQ(countContaining(traces[0], " http "), 0);
  ASSERT_EQ(traces[0].size(), traces[1].size());
  for (std::size_t i = 0; i < traces[0].size(); ++i) EXPECT_EQ(traces[0][i], traces[1][i]) << "line " << i + 1;
}

// The replay's clock reads today's date (or the one given), so the cached competition file is
// refreshed when it is older than 36 hours, as in the window (asked for when the board is made,
// three seconds into the first round).
TEST_F(ProgramTest, ReplayRefreshesTheCompetitionFileByItsAgeOnTheRealDate) {
  constexpr double kHour = 3600;
  const double now = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  const double fixed = 1797249600;  // 2026-12-14 12:00 UTC
  struct Case {
    const char* name;
    double modified;
    const char* startDate;  // nullptr: the time of launch
    bool fetched;
  } cases[] = {
      {"37 hours old today", now - 37 * kHour, nullptr, true},
      {"30 hours old today", now - 30 * kHour, nullptr, false},
      {"37 hours before the date given", fixed - 37 * kHour, "2026-12-14T12:00:00Z", true},
      {"30 hours before the date given", fixed - 30 * kHour, "2026-12-14T13:00+01:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cached = dir.path() / "cache/popsheet/proScores.txt";
    fs::create_directories(cached.parent_path());
    std::ofstream(cached) << "the old copy\n";
    timespec times[2] = {{static_cast<time_t>(c.modified), 0}, {static_cast<time_t>(c.modified), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, cached.c_str(), times, 0), 0);
    auto trace = dir.path() / "trace.txt";
    std::string date = c.startDate ? std::string(" --start-date ") + c.startDate : "";
    auto r = run(env() + POPSHEET_BINARY + " --headless --script " + script("wait 4\n").string() + date +
                 " --trace " + trace.string());
    ASSERT_EQ(r.status, 0) << r.output;
    auto t = lines(slurp(trace));
    EXPECT_EQ(countContaining(t, "3.000 http get http://127.0.0.1:9/x"), c.fetched ? 1 : 0) << slurp(trace);
    EXPECT_EQ(countContaining(t, " http get "), c.fetched ? 1 : 0);
  }
  EXPECT_EQ(run(env() + POPSHEET_BINARY + " --headless --script " + script("wait 1\n").string() +
                " --start-date 2026-02-30")
                .status,
            2)
      << "no such day";
}

TEST_F(ProgramTest, ABadScriptIsRefusedWithItsLine) {
  auto r = run(env() + POPSHEET_BINARY + " --headless --script " + script("wait 1\nfly 2\n").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("line 2: unknown command 'fly'"), std::string::npos) << r.output;
}

// Without its bundle the program plays no blank round: one line says where it looked and how to
// build the files, and it exits non-zero, whether a window or a replay was asked for.
TEST_F(ProgramTest, WithoutItsBundleTheProgramSaysWhereItLookedAndExits) {
  auto empty = dir.path() / "empty";
  auto lone = dir.path() / "lone";
  fs::create_directories(empty);
  fs::create_directories(lone / "bin");
  fs::copy_file(POPSHEET_BINARY, lone / "bin/popsheet");
  auto replay = " --headless --script " + script("wait 1\n").string();
  struct Case {
    std::string command, where;
  } cases[] = {
      {env() + POPSHEET_BINARY + " --datadir " + empty.string() + replay, empty.string() + " (--datadir)"},
      {env() + POPSHEET_BINARY + " --datadir " + empty.string() + " --window", empty.string() + " (--datadir)"},
      {env() + "POPSHEET_DATADIR=" + empty.string() + " " + POPSHEET_BINARY + replay, "in " + empty.string() + ";"},
      {env() + (lone / "bin/popsheet").string() + replay,
       "in " + (lone / "bin/share/popsheet").string() + " or " + (lone / "share/popsheet").string() + ";"},
  };
  for (const auto& c : cases) {
    auto r = run(c.command);
    EXPECT_EQ(r.status, 1) << c.command << "\n" << r.output;
    EXPECT_EQ(lines(r.output).size(), 1u) << r.output;
    EXPECT_NE(r.output.find(c.where), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("scripts/play"), std::string::npos) << r.output;
  }
}

// The desktop window under Xvfb, clicked by xdotool; the trace says what happened. Every step waits
// for the game's own state in its trace (bounded), never for the clock.
TEST_F(ProgramTest, DesktopWindowPopsBubblesWhenClicked) {
  if (run("command -v Xvfb && command -v xdotool").status != 0) GTEST_SKIP() << "Xvfb or xdotool missing";
  popsheet::test::XvfbServer xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  std::string x = "DISPLAY=" + xvfb.display() + " ";
  auto trace = dir.path() / "desktop-trace.txt";
  auto log = dir.path() / "desktop.log";
  popsheet::test::ChildProcess game(POPSHEET_BINARY, {"--scale", "2", "--window", "--trace", trace.string()},
                                    variables({{"DISPLAY", xvfb.display()},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"POPSHEET_CompetitionFeedURL", "http://127.0.0.1:9/x"}}),
                                    log);
  ASSERT_TRUE(game.started());
  auto traced = [&] { return lines(slurp(trace)); };
  auto pops = [&] {
    auto t = traced();
    return countContaining(t, " sound pop") + countContaining(t, " sound bonus2") + countContaining(t, " sound SillyPop_1");
  };
  constexpr auto kLimit = std::chrono::seconds(30);
  ASSERT_TRUE(popsheet::test::waitFor([&] { return countContaining(traced(), " touches allow 0") > 0 || !game.running(); },
                                      kLimit) &&
              game.running())
      << "the round never started\n" << slurp(trace) << slurp(log);
  auto window = run(x + "timeout 30 xdotool search --sync --onlyvisible --name Popsheet");
  ASSERT_EQ(window.status, 0) << "no window: " << window.output << slurp(log);
  std::string id = lines(window.output).back();
  // Click the first bubble of the first three columns: screen points (32, 93), (83, 122), (134, 93) at
  // scale 2, each once the game has taken the click before.
  int clicks = 0;
  for (auto [px, py] : std::vector<std::pair<int, int>>{{32, 93}, {83, 122}, {134, 93}}) {
    run(x + "xdotool mousemove --window " + id + " " + std::to_string(px * 2) + " " + std::to_string(py * 2) +
        " click 1");
    ++clicks;
    EXPECT_TRUE(popsheet::test::waitFor([&] { return pops() >= clicks; }, kLimit))
        << "click " << clicks << " popped nothing\n" << slurp(trace);
  }
  // Bare Xvfb has no window manager to close the window politely: SIGTERM asks the game to quit.
  EXPECT_TRUE(game.stop(SIGTERM, kLimit)) << "the game quits on SIGTERM";
  EXPECT_EQ(slurp(log).find("X Error"), std::string::npos) << slurp(log);
  auto t = traced();
  EXPECT_GE(countContaining(t, " sound gunshot"), 1) << slurp(log);
  EXPECT_EQ(pops(), 3) << slurp(trace);
}

// cmake --install into a folder: the installed program finds its resources, and the desktop
// entry, the metainfo and the manual page are valid.
TEST_F(ProgramTest, InstalledCopyRunsAndItsMetadataValidates) {
  auto prefix = dir.path() / "prefix";
  auto r = run("cmake --install " + std::string(POPSHEET_BUILD_DIR) + " --prefix " + prefix.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(prefix / "share/popsheet/Unpopped@2x.png"));
  EXPECT_TRUE(fs::exists(prefix / "share/popsheet/Unpopped@3x.png"));
  EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/256x256/apps/org.popsheet.Popsheet.png"));
  EXPECT_TRUE(fs::exists(prefix / "share/man/man6/popsheet.6"));
  auto desktop = prefix / "share/applications/org.popsheet.Popsheet.desktop";
  EXPECT_EQ(run("desktop-file-validate " + desktop.string()).status, 0);
  auto meta = prefix / "share/metainfo/org.popsheet.Popsheet.metainfo.xml";
  auto v = run("appstreamcli validate --no-net " + meta.string());
  EXPECT_EQ(v.status, 0) << v.output;

  // What the package says: the licence, the ads, the program, where bugs go, and the German and
  // French words, the same as the game's own tables.
  EXPECT_NE(slurp(prefix / "share/doc/popsheet/LICENSE").find("MIT License"), std::string::npos);
  std::string entry = slurp(desktop), info = slurp(meta);
  for (const char* part : {"<project_license>MIT</project_license>",
                           "<content_attribute id=\"money-advertising\">", "<binary>popsheet</binary>",
                           "<url type=\"bugtracker\">http", "<internet>always</internet>",
                           "<control>keyboard</control>", "--offline"}) {
    EXPECT_NE(info.find(part), std::string::npos) << part;
  }
  auto table = [](const char* language) {
    return nlohmann::json::parse(slurp(fs::path(POPSHEET_TEST_BUNDLE_DIR) / "l10n" / (std::string(language) + ".json")));
  };
  for (const char* language : {"de", "fr"}) {
    SCOPED_TRACE(language);
    auto t = table(language);
    for (const char* key : {"Name", "GenericName", "Comment", "Keywords"}) {
      std::string line = std::string(key) + "[" + language + "]=" + t["package." + std::string(key)].get<std::string>();
      EXPECT_NE(entry.find(line + "\n"), std::string::npos) << line;
    }
    for (auto [key, tag] : {std::pair{"Name", "name"}, std::pair{"summary", "summary"}}) {
      std::string element = std::string("<") + tag + " xml:lang=\"" + language + "\">" +
                            t["package." + std::string(key)].get<std::string>() + "</" + tag + ">";
      EXPECT_NE(info.find(element), std::string::npos) << element;
    }
  }
  auto trace = dir.path() / "installed-trace.txt";
  auto played = run(env() + (prefix / "bin/popsheet").string() + " --headless --script " + script("wait 1\n").string() +
                    " --trace " + trace.string());
  EXPECT_EQ(played.status, 0) << played.output;
  EXPECT_NE(slurp(trace).find("0.000 sound gunshot"), std::string::npos);
}

// Three sweeps over the sheet (over a hundred points), the board with the name panel at 50 s, a name.
std::string roundWithAName(const std::string& name) {
  std::string text;
  for (int pass = 0; pass < 3; ++pass) {
    text += "wait 1\n";
    for (int column = 0; column < 6; ++column) {
      int x = 3 + 51 * column + 29, y = (column % 2 ? 73 : 44) + 20 + 29;
      for (int i = 0; i < (column % 2 ? 6 : 7); ++i) text += "tap " + std::to_string(x) + " " + std::to_string(y + 59 * i) + "\n";
    }
    text += "wait 11.5\n";
  }
  return text + "wait 12.5\ntype " + name + "\nkey return\nwait 1\n";
}

// Whatever stands at the preferences path, the game starts at once (never waiting on a FIFO or
// reading a device without end, never crashing on a deep document), logs the file as unreadable and
// moves it aside; temporary files that killed writes left behind are removed. Each launch is bounded
// by `timeout`, so a hang fails the case instead of the whole run.
TEST_F(ProgramTest, ALaunchWithABadFileAtThePreferencesPathStartsAndMovesItAside) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    bool movedAside;
  } cases[] = {
      {"JSON nested 100,000 deep",
       [](const fs::path& f) {
         std::ofstream(f) << R"({"topScores": )" << std::string(100000, '[') << std::string(100000, ']') << "}";
       },
       true},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, true},
      {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, true},
      {"a link to /dev/urandom", [](const fs::path& f) { fs::create_symlink("/dev/urandom", f); }, true},
      {"stale temporary files",
       [](const fs::path& f) {
         std::ofstream(f) << R"({"totalBubbles": 7})";
         for (const char* tmp : {".tmp-Ab12Cd", ".tmp-xY34zW"}) {
           fs::path t = f;
           t += tmp;
           std::ofstream(t) << "{\"totalBub";
           fs::last_write_time(t, fs::file_time_type::clock::now() - std::chrono::hours(2));
         }
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path config = dir.path() / "config" / "popsheet";
    fs::remove_all(dir.path() / "config");
    fs::create_directories(config);
    c.plant(config / "preferences.json");
    // A round to the board, where the table is read again and the preferences written.
    auto r = run("timeout 120 " + env() + POPSHEET_BINARY + " --headless --script " + script("wait 50\n").string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(countContaining(lines(r.output), "is unreadable"), c.movedAside ? 1 : 0) << r.output;
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(config)) left.push_back(e.path().filename().string());
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](auto& n) { return n.find(".corrupt-") != std::string::npos; }),
              c.movedAside ? 1 : 0);
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](auto& n) { return n.find(".tmp-") != std::string::npos; }), 0);
  }
}

// Under a file-size limit too small for the preferences, the write fails with EFBIG instead of the
// game dying of SIGXFSZ without a word: the failure is logged, the old file is kept whole, and the
// game plays on to the end of its script.
TEST_F(ProgramTest, AFileSizeLimitMakesWritesFailAndTheGameGoesOn) {
  fs::path prefs = dir.path() / "config" / "popsheet" / "preferences.json";
  fs::create_directories(prefs.parent_path());
  const std::string old = R"({"padding": ")" + std::string(1000, 'p') + R"("})";
  std::ofstream(prefs) << old;
  // ulimit -f counts 512-byte blocks: any new file of the preferences' size passes the limit.
  auto r = run("ulimit -f 1 && " + env() + POPSHEET_BINARY + " --headless --script " +
               script(roundWithAName("Ann")).string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GE(countContaining(lines(r.output), "Could not write preferences to " + prefs.string() + ": File too large"), 1)
      << r.output;
  EXPECT_EQ(slurp(prefs), old);
  for (auto& e : fs::directory_iterator(prefs.parent_path())) EXPECT_EQ(e.path(), prefs) << "temporary file left behind";
}

}  // namespace
