// A round in the desktop window under Xvfb, clicked by xdotool while every core of the machine is
// busy and the game now and then stalls: the record the game keeps, replayed by the verifier, gives
// the score and the pops, in order, that the live round's trace shows; and --verify-round says so,
// or refuses a record altered after.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/GameFolderTest.h"
#include "tests/e2e/Processes.h"
#include "verify/RoundVerifier.h"

namespace {

using popsheet::test::countContaining;
using popsheet::test::lines;
using popsheet::test::run;
using popsheet::test::slurp;
namespace fs = std::filesystem;

class RoundRecordProgramTest : public popsheet::test::GameFolderTest {
 protected:
  RoundRecordProgramTest() : GameFolderTest("") {}
};

// A busy loop on every core, started here and always stopped: by stop(), by the destructor, or after
// two minutes on its own.
class BusyCores {
 public:
  BusyCores() {
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
      _threads.emplace_back([this, end] {
        volatile unsigned long spin = 0;
        while (!_stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end) {
          for (int k = 0; k < 100000; ++k) spin = spin + 1;
        }
      });
    }
  }
  ~BusyCores() { stop(); }
  void stop() {
    _stop = true;
    for (auto& t : _threads) t.join();
    _threads.clear();
  }

 private:
  std::atomic<bool> _stop{false};
  std::vector<std::thread> _threads;
};

// What each pop's sound in a trace says it was worth: 1 (and which plain sound), 2 or 5.
std::vector<std::pair<int, int>> livePops(const std::string& trace) {
  std::vector<std::pair<int, int>> out;
  for (const auto& line : lines(trace)) {
    auto at = line.find(" sound ");
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + 7);
    if (name == "bonus2") out.emplace_back(2, 0);
    if (name == "SillyPop_1") out.emplace_back(5, 0);
    if (name.size() == 4 && name.starts_with("pop")) out.emplace_back(1, name[3] - '0');
  }
  return out;
}

TEST_F(RoundRecordProgramTest, ARoundClickedOnABusyMachineVerifiesToItsLiveScoreAndPops) {
  if (run("command -v Xvfb && command -v xdotool").status != 0) GTEST_SKIP() << "Xvfb or xdotool missing";
  popsheet::test::XvfbServer xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  std::string x = "DISPLAY=" + xvfb.display() + " ";
  auto trace = dir.path() / "desktop-trace.txt";
  auto log = dir.path() / "desktop.log";
  popsheet::test::ChildProcess game(POPSHEET_BINARY, {"--scale", "1", "--window", "--offline", "--trace", trace.string()},
                                    variables({{"DISPLAY", xvfb.display()}, {"SDL_AUDIODRIVER", "dummy"}}), log);
  ASSERT_TRUE(game.started());
  constexpr auto kLimit = std::chrono::seconds(60);
  ASSERT_TRUE(popsheet::test::waitFor(
      [&] { return countContaining(lines(slurp(trace)), " touches allow 0") > 0 || !game.running(); }, kLimit) &&
              game.running())
      << "the round never started\n" << slurp(trace) << slurp(log);
  auto window = run(x + "timeout 30 xdotool search --sync --onlyvisible --name Popsheet");
  ASSERT_EQ(window.status, 0) << "no window: " << window.output << slurp(log);
  std::string id = lines(window.output).back();

  // Every core busy for the length of the round.
  BusyCores load;

  // Clicks all over the sheet in bursts until the round is over; the same bubbles again and again,
  // so re-inflations, and pops soon after them, come into play. Now and then the game is stopped
  // for a burst (once for a dozen, over a second): its timers come due meanwhile and the clicks
  // queue up, as on a machine that stalls.
  std::mt19937 rng(20261219);
  auto over = [&] { return slurp(trace).find(" notify Game Over ") != std::string::npos; };
  struct Stall {
    pid_t pid;
    explicit Stall(pid_t p) : pid(p) { ::kill(pid, SIGSTOP); }
    ~Stall() { ::kill(pid, SIGCONT); }
  };
  auto burst = [&] {
    std::string command = x + "xdotool";
    for (int i = 0; i < 15; ++i) {
      int px = 3 + static_cast<int>(rng() % 313), py = 20 + 44 + static_cast<int>(rng() % 410);
      command += " mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py) + " click 1";
    }
    run(command);
  };
  for (int n = 0; n < 300 && !over() && game.running(); ++n) {
    if (n % 4 == 3) {
      Stall stall(game.pid());
      for (int k = n == 39 ? 12 : 1; k > 0; --k) burst();
    } else {
      burst();
    }
  }
  load.stop();
  ASSERT_TRUE(popsheet::test::waitFor(over, kLimit)) << "the round did not end\n" << slurp(log);

  // The record, kept beside the crash reports.
  fs::path rounds = dir.path() / "state" / "popsheet" / "rounds";
  fs::path file;
  ASSERT_TRUE(popsheet::test::waitFor([&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(rounds, ec)) {
      if (entry.path().filename().string().starts_with("round-")) file = entry.path();
    }
    return !file.empty();
  }, kLimit)) << "no record in " << rounds;
  EXPECT_TRUE(game.stop(SIGTERM, kLimit));

  std::string text = slurp(trace);
  const std::string gameOver = " notify Game Over {\"finalScore\":";
  int liveScore = std::stoi(text.substr(text.find(gameOver) + gameOver.size()));
  auto live = livePops(text.substr(0, text.find(" notify Game Over ")));
  ASSERT_GT(live.size(), 20u) << "too few pops to tell anything\n" << text;

  std::string record = slurp(file);
  auto result = popsheet::verify::verifyRoundRecord(record);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.score, liveScore);
  std::vector<std::pair<int, int>> replayed;
  for (const auto& pop : result.popsInOrder) replayed.emplace_back(pop.points, pop.points == 1 ? pop.plainSound : 0);
  EXPECT_EQ(replayed, live);

  // The program's own verifier says the same; a record altered after the round it refuses.
  auto verified = run(std::string(POPSHEET_BINARY) + " --verify-round " + file.string());
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_EQ(verified.output, "score " + std::to_string(liveScore) + "\npops " + std::to_string(live.size()) + "\ndigest " +
                                 popsheet::verify::recordDigest(record) + "\n");
  auto altered = dir.path() / "altered.txt";
  {
    auto at = record.find("\nscore ");
    std::string changed = record.substr(0, at) + "\nscore " + std::to_string(liveScore + 1) +
                          record.substr(record.find('\n', at + 1));
    std::ofstream(altered) << changed;
  }
  auto refused = run(std::string(POPSHEET_BINARY) + " --verify-round " + altered.string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(lines(refused.output).size(), 1u) << refused.output;
}

}  // namespace
