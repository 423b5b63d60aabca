#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "kit/foundation/FileAccess.h"
#include "kit/foundation/JsonReader.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTime.h"

using kit::foundation::LogCapture;
using kit::foundation::Preferences;
using kit::foundation::Value;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << s;
}

class PreferencesTest : public ::testing::Test {
 protected:
  popsheet::test::VirtualTime time;
  popsheet::test::TempDir dir;
  fs::path file = dir.path() / "popsheet/preferences.json";
  LogCapture log;
};

TEST_F(PreferencesTest, TypedReadsTreatMissingOrWrongTypedValuesAsAbsent) {
  spit(file, R"({"totalBubbles": 120, "name": "Ann", "topScores": [1], "wrongInt": "12", "real": 1.5,
                 "wrongArray": {"a": 1}, "big": 18446744073709551615})");
  Preferences prefs(file);
  EXPECT_EQ(prefs.integerForKey("totalBubbles"), 120);
  EXPECT_EQ(prefs.integerForKey("missing"), std::nullopt);
  EXPECT_EQ(prefs.integerForKey("wrongInt"), std::nullopt);
  EXPECT_EQ(prefs.integerForKey("real"), std::nullopt);
  EXPECT_EQ(prefs.integerForKey("big"), std::nullopt);
  EXPECT_EQ(prefs.stringForKey("name"), "Ann");
  EXPECT_EQ(prefs.stringForKey("totalBubbles"), std::nullopt);
  EXPECT_TRUE(prefs.arrayForKey("topScores").has_value());
  EXPECT_EQ(prefs.arrayForKey("wrongArray"), std::nullopt);
  EXPECT_TRUE(prefs.objectForKey("wrongArray").has_value());
}

TEST_F(PreferencesTest, ChangesAreWrittenOnceShortlyAfterAndSurviveAReload) {
  {
    Preferences prefs(file);
    prefs.setInteger(5, "a");
    prefs.setObject(Value::array({1, 2}), "b");
    prefs.removeObjectForKey("a");
    prefs.setBool(true, "flag");
    EXPECT_FALSE(fs::exists(file));
    time.advance(Preferences::kWriteDelay + 0.01);  // on a pass of the loop after its delay
    ASSERT_TRUE(fs::exists(file));
    auto written = fs::last_write_time(file);
    time.advance(10.0);  // nothing more pending: no rewrite
    EXPECT_EQ(fs::last_write_time(file), written);
    prefs.setInteger(7, "c");  // written by the destructor at the latest
  }
  Preferences again(file);
  EXPECT_EQ(again.objectForKey("a"), std::nullopt);
  EXPECT_EQ(again.arrayForKey("b"), Value::array({1, 2}));
  EXPECT_EQ(again.objectForKey("flag"), Value(true));
  EXPECT_EQ(again.integerForKey("c"), 7);
  EXPECT_TRUE(log.lines().empty());
}

// A write due while the screen turns (a flip: RunLoop::noteBusyUntil) is made once it has turned;
// synchronize (the page going away meanwhile) writes at once.
TEST_F(PreferencesTest, AWriteWaitsForTheScreenToBeStillButSynchronizeWritesAtOnce) {
  auto& loop = kit::foundation::RunLoop::main();
  Preferences prefs(file);
  loop.noteBusyUntil(time.now() + 0.85);
  prefs.setInteger(5, "a");
  time.advance(0.8);
  EXPECT_FALSE(fs::exists(file)) << "not in the flip's frames";
  time.advance(0.1);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Preferences(file).integerForKey("a"), 5);

  loop.noteBusyUntil(time.now() + 0.85);
  prefs.setInteger(6, "a");
  time.advance(0.6);
  EXPECT_TRUE(prefs.synchronize());
  EXPECT_EQ(Preferences(file).integerForKey("a"), 6);
}

TEST_F(PreferencesTest, CorruptFileIsMovedAsideLoggedAndNeverOverwritten) {
  for (std::string bad : {std::string("{\"topScores\": [1, 2"), std::string("[1, 2]"), std::string("\xff\xfe")}) {
    SCOPED_TRACE(bad);
    fs::remove_all(file.parent_path());
    spit(file, bad);
    {
      Preferences prefs(file);
      EXPECT_EQ(prefs.objectForKey("topScores"), std::nullopt);
      prefs.setInteger(1, "totalBubbles");
      EXPECT_TRUE(prefs.synchronize());
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("moved aside"), std::string::npos);
    log.clear();
    int asides = 0;
    for (auto& e : fs::directory_iterator(file.parent_path())) {
      if (e.path().filename().string().starts_with("preferences.json.corrupt-")) {
        ++asides;
        EXPECT_EQ(slurp(e.path()), bad);
      }
    }
    EXPECT_EQ(asides, 1);
    EXPECT_EQ(Preferences(file).integerForKey("totalBubbles"), 1);
  }
}

// Whatever someone puts at the preferences path, the store starts at once and empty, logs the file
// as unreadable and moves it aside, and the next write makes a proper file again. A FIFO used to
// block the launch for ever, a link to /dev/zero to read until memory ran out, and a document
// nested 100,000 deep to crash the JSON library at every launch.
TEST_F(PreferencesTest, SpecialHugeAndDeeplyNestedFilesAreRefusedAndMovedAside) {
  auto nested = [](int depth) { return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; };
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string reason;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
      {"a link to /dev/urandom", [&] { fs::create_symlink("/dev/urandom", file); }, "not a regular file"},
      {"a directory", [&] { fs::create_directory(file); }, "not a regular file"},
      {"100,000 levels", [&] { spit(file, nested(100000)); }, "nested deeper than 32 levels"},
      {"one level too deep", [&] { spit(file, nested(33)); }, "nested deeper than 32 levels"},
      {"more than a megabyte", [&] { spit(file, "{\"a\": \"" + std::string(Preferences::kMaximumFileBytes, 'x') + "\"}"); },
       "larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    c.plant();
    {
      Preferences prefs(file);
      EXPECT_EQ(prefs.objectForKey("a"), std::nullopt);
      prefs.setInteger(1, "totalBubbles");
      EXPECT_TRUE(prefs.synchronize());
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("(" + c.reason + "); moved aside"), std::string::npos) << log.lines()[0];
    log.clear();
    int asides = 0;
    for (auto& e : fs::directory_iterator(file.parent_path())) {
      asides += e.path().filename().string().starts_with("preferences.json.corrupt-");
    }
    EXPECT_EQ(asides, 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(Preferences(file).integerForKey("totalBubbles"), 1);
  }
  // The deepest document the store still reads, and brackets inside strings, which do not nest.
  for (std::string good : {nested(32), "{\"a\": \"\\\"" + std::string(100, '[') + "\"}"}) {
    fs::remove_all(file.parent_path());
    spit(file, good);
    EXPECT_TRUE(Preferences(file).objectForKey("a").has_value()) << good;
  }
  EXPECT_TRUE(log.lines().empty());
}

// Text that is not UTF-8 (from anywhere: a typed name, a caller's value) cannot stop a write: the
// bad value is logged and saved with replacement characters, and every other value is saved as is.
// The JSON writer used to throw through the run loop and abort the game.
TEST_F(PreferencesTest, TextThatIsNotUtf8IsLoggedReplacedAndTheRestStillWritten) {
  const std::string r = "\xEF\xBF\xBD";
  {
    Preferences prefs(file);
    prefs.setInteger(120, "totalBubbles");
    prefs.setObject(std::string("Ann\xFF"), "LastTopScorerName");
    prefs.setObject(Value::array({Value::object({{"Name", "B\xC3"}, {"Score", 90}})}), "topScores");
    prefs.setBool(true, "bad key \xFE");
    EXPECT_TRUE(prefs.synchronize());
    EXPECT_EQ(prefs.stringForKey("LastTopScorerName"), "Ann" + r) << "memory agrees with the file";
  }
  EXPECT_EQ(log.count("Preference \"LastTopScorerName\" holds text that is not valid UTF-8; it is saved with "
                      "replacement characters"),
            1u);
  EXPECT_EQ(log.lines().size(), 3u);
  Preferences again(file);
  EXPECT_EQ(again.integerForKey("totalBubbles"), 120);
  EXPECT_EQ(again.stringForKey("LastTopScorerName"), "Ann" + r);
  EXPECT_EQ(again.arrayForKey("topScores"), Value::array({Value::object({{"Name", "B" + r}, {"Score", 90}})}));
  EXPECT_EQ(again.objectForKey("bad key " + r), Value(true));
}

// Temporary files of writes that a kill cut short go at the next start; a young one may belong to
// another copy of the game writing right now, and files of other names are not the store's.
TEST_F(PreferencesTest, StaleTemporaryFilesAreRemovedAtTheNextStart) {
  fs::create_directories(file.parent_path());
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto plant = [&](const std::string& name, bool stale) {
    spit(file.parent_path() / name, "{\"partial\": ");
    if (stale) fs::last_write_time(file.parent_path() / name, old);
  };
  plant("preferences.json.tmp-a1B2c3", true);
  plant("preferences.json.tmp-Zz9Yy8", true);
  plant("preferences.json.tmp-young1", false);
  plant("desktop.json.tmp-q1w2e3", true);  // another store's
  plant("notes.txt", true);
  fs::create_directory(file.parent_path() / "preferences.json.tmp-folder");
  fs::last_write_time(file.parent_path() / "preferences.json.tmp-folder", old);
  spit(file, R"({"keep": 1})");
  EXPECT_EQ(Preferences(file).integerForKey("keep"), 1);
  std::set<std::string> left;
  for (auto& e : fs::directory_iterator(file.parent_path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"preferences.json", "preferences.json.tmp-young1", "desktop.json.tmp-q1w2e3",
                                         "notes.txt", "preferences.json.tmp-folder"}));
}

// In a child process with a tiny file-size limit, so the write really fails (as root, permissions
// would not stop it).
TEST_F(PreferencesTest, FailedWriteLeavesTheOldFileWhole) {
  spit(file, R"({"keep": "old"})");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    Preferences prefs(file);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    prefs.setObject(std::string(4096, 'x'), "big");
    bool ok = prefs.synchronize();
    _exit(ok ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write should have failed";
  EXPECT_EQ(slurp(file), R"({"keep": "old"})");
  for (auto& e : fs::directory_iterator(file.parent_path())) EXPECT_EQ(e.path(), file) << "temporary file left behind";
}

// The next start reads back whatever a write leaves: a document past the reader's limit is not
// written, and the file before it stays, readable.
TEST_F(PreferencesTest, AWriteTheNextStartWouldRefuseIsNotMadeAndTheOldFileStays) {
  spit(file, R"({"keep": "old"})");
  {
    Preferences prefs(file);
    prefs.setObject(std::string(Preferences::kMaximumFileBytes / 2 + 1, 'x'), "name");
    prefs.setObject(std::string(Preferences::kMaximumFileBytes / 2 + 1, 'y'), "table");
    EXPECT_FALSE(prefs.synchronize());
    const std::size_t size = 2 * (Preferences::kMaximumFileBytes / 2 + 1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines().at(0).find("more than the 1048576 a start reads back"), std::string::npos)
        << log.lines().at(0) << " (" << size << " bytes of values)";
    prefs.removeObjectForKey("table");
    EXPECT_TRUE(prefs.synchronize()) << "the next write that fits goes out";
  }
  Preferences again(file);
  EXPECT_EQ(again.stringForKey("keep").value_or(""), "old");
  EXPECT_EQ(again.stringForKey("name").value_or("").size(), Preferences::kMaximumFileBytes / 2 + 1);
}

// A process killed while it writes leaves either the old or the new file, whole.
TEST_F(PreferencesTest, KillDuringWritesLeavesAWholeFile) {
  for (int round = 0; round < 5; ++round) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipefd[0]);
      Preferences prefs(file);
      for (int i = 0;; ++i) {
        prefs.setObject(std::string(static_cast<std::size_t>(20000 + i % 7), static_cast<char>('a' + i % 26)), "payload");
        prefs.synchronize();
        if (i == 3 + round) (void)!write(pipefd[1], "x", 1);
      }
    }
    close(pipefd[1]);
    char c;
    ASSERT_EQ(read(pipefd[0], &c, 1), 1);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(pipefd[0]);
    auto doc = Value::parse(slurp(file), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << "round " << round;
    auto payload = doc["payload"].get<std::string>();
    EXPECT_EQ(payload.find_first_not_of(payload[0]), std::string::npos);
  }
}

}  // namespace
