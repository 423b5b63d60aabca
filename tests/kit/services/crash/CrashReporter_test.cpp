// The crash reporter runs in forked children: each child points its state folder at the test's
// temporary folder, starts the reporter and (mostly) crashes; the parent reads what it left.

#include "kit/services/crash/CrashReporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using kit::services::crash::CrashReporter;
namespace fs = std::filesystem;

const std::string kKey = "0123456789abcdef0123456789abcdef01234567";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// crash-<8 digits>T<6 digits>Z-<pid>.txt
bool isReportName(const std::string& name) {
  auto digits = [&](std::size_t from, std::size_t count) {
    if (from + count > name.size()) return false;
    return std::all_of(name.begin() + from, name.begin() + from + count, [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!name.starts_with("crash-") || !name.ends_with(".txt") || name.size() < 28) return false;
  return digits(6, 8) && name[14] == 'T' && digits(15, 6) && name[21] == 'Z' && name[22] == '-' &&
         digits(23, name.size() - 27);
}

struct ChildOutcome {
  int status = 0;
  std::string stderrText;
  bool killedBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
  bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

class CrashReporterTest : public testing::Test {
 protected:
  fs::path crashes() const { return _state.path() / "popsheet" / "crashes"; }

  // Runs BODY in a child whose state folder is the test's, its stderr kept in a file; the child
  // leaves with status 0 if BODY returns.
  ChildOutcome inChild(const std::function<void()>& body) {
    fs::path errors = _scratch.path() / ("stderr-" + std::to_string(++_children) + ".txt");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_STATE_HOME", _state.path().c_str(), 1);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      body();
      _exit(0);
    }
    ChildOutcome outcome;
    waitpid(pid, &outcome.status, 0);
    outcome.stderrText = readFile(errors);
    return outcome;
  }

  std::vector<fs::path> reports() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(crashes(), ec)) found.push_back(entry.path());
    return found;
  }

 private:
  popsheet::test::TempDir _state{"popsheet-crash-state"};
  popsheet::test::TempDir _scratch{"popsheet-crash-scratch"};
  int _children = 0;
};

struct SignalCase {
  int signal;
  const char* name;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class CrashReporterSignalTest : public CrashReporterTest, public testing::WithParamInterface<SignalCase> {};

// Each fatal signal leaves one whole report and still ends the process by that signal.
TEST_P(CrashReporterSignalTest, LeavesOneWholeReportAndDiesOfTheSignal) {
  const SignalCase& c = GetParam();
  std::time_t before = std::time(nullptr);
  auto outcome = inChild([&] {
    CrashReporter::startWithAPIKey(kKey);
    CrashReporter::setVersion("9.8.7-test");  // after the start: the report must still carry it
    if (c.signal == SIGABRT) std::abort();
    raise(c.signal);
  });
  std::time_t after = std::time(nullptr);
  EXPECT_TRUE(outcome.killedBy(c.signal)) << "status " << outcome.status;

  auto files = reports();
  ASSERT_EQ(files.size(), 1u) << "only the finished report, no partial file";
  std::string name = files[0].filename().string();
  EXPECT_TRUE(isReportName(name)) << name;
  std::string report = readFile(files[0]);

  EXPECT_NE(report.find("Signal: " + std::to_string(c.signal) + " (" + c.name + ")\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Version: 9.8.7-test\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Key tag: " + CrashReporter::keyTag(kKey) + "\n"), std::string::npos) << report;
  EXPECT_EQ(report.find(kKey), std::string::npos) << "the key must not be written";
  EXPECT_TRUE(report.ends_with("End of report\n")) << report;

  // A backtrace of real frames between its heading and the end.
  auto backtrace = report.find("Backtrace:\n");
  ASSERT_NE(backtrace, std::string::npos) << report;
  std::string frames = report.substr(backtrace, report.size() - backtrace);
  EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 4) << frames;
  EXPECT_NE(frames.find("[0x"), std::string::npos) << frames;

  // The time of the crash, in UTC, as the machine had it.
  auto at = report.find("\nTime: ");
  ASSERT_NE(at, std::string::npos) << report;
  std::tm tm{};
  char zone[8] = {};
  ASSERT_EQ(std::sscanf(report.c_str() + at, "\nTime: %d-%d-%d %d:%d:%d %3s", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec, zone),
            7);
  EXPECT_STREQ(zone, "UTC");
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::time_t written = timegm(&tm);
  EXPECT_GE(written, before);
  EXPECT_LE(written, after);

  EXPECT_NE(outcome.stderrText.find(files[0].string()), std::string::npos) << "the player is told where it is";
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, CrashReporterSignalTest,
                         testing::Values(SignalCase{SIGSEGV, "SIGSEGV"}, SignalCase{SIGBUS, "SIGBUS"},
                                         SignalCase{SIGILL, "SIGILL"}, SignalCase{SIGFPE, "SIGFPE"},
                                         SignalCase{SIGABRT, "SIGABRT"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultyWorld : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An exception that nothing caught ends the game by an abort, and the log and the report say what it
// was; a terminate without one says nothing of an exception.
TEST_F(CrashReporterTest, AnUncaughtExceptionIsNamedInTheReport) {
  struct Case {
    const char* name;
    std::function<void()> end;
    const char* words;  // nullptr: no exception to tell of
  };
  const Case cases[] = {
      {"std::exception", [] { throw FaultyWorld("the sheet ran out of bubbles"); },
       "(anonymous namespace)::FaultyWorld: the sheet ran out of bubbles"},
      {"not a std::exception", [] { throw 42; }, "int"},
      {"no exception", [] { std::terminate(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& file : reports()) fs::remove(file);
    auto outcome = inChild([&] {
      CrashReporter::startWithAPIKey(kKey);
      // Out of the test's reach, as out of the game's main: nothing may catch it on the way.
      [&]() noexcept { c.end(); }();
    });
    EXPECT_TRUE(outcome.killedBy(SIGABRT)) << "status " << outcome.status;
    auto files = reports();
    ASSERT_EQ(files.size(), 1u);
    std::string report = readFile(files[0]);
    EXPECT_NE(report.find("Signal: " + std::to_string(SIGABRT) + " (SIGABRT)\n"), std::string::npos) << report;
    if (c.words) {
      EXPECT_NE(report.find(std::string("\nException: ") + c.words + "\n"), std::string::npos) << report;
      EXPECT_NE(outcome.stderrText.find(std::string("Uncaught C++ exception ") + c.words + "\n"), std::string::npos)
          << outcome.stderrText;
    } else {
      EXPECT_EQ(report.find("Exception:"), std::string::npos) << report;
      EXPECT_EQ(outcome.stderrText.find("Uncaught C++ exception"), std::string::npos) << outcome.stderrText;
    }
  }
}

volatile bool gDeeper = true;  // always true; the compiler must not know

[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (gDeeper) return recurse(depth + 1) + frame[0];
  return frame[0];
}

// A stack overflow leaves no stack for a handler; the reporter's own stack must take it.
TEST_F(CrashReporterTest, CatchesAStackOverflow) {
  auto outcome = inChild([] {
    CrashReporter::startWithAPIKey(kKey);
    recurse(0);
  });
  EXPECT_TRUE(outcome.killedBy(SIGSEGV)) << "status " << outcome.status;
  auto files = reports();
  ASSERT_EQ(files.size(), 1u);
  std::string report = readFile(files[0]);
  EXPECT_NE(report.find("(SIGSEGV)"), std::string::npos);
  EXPECT_TRUE(report.ends_with("End of report\n"));
}

TEST_F(CrashReporterTest, CountsTheReportsThatWaitAtTheNextStart) {
  auto start = [] { CrashReporter::startWithAPIKey(kKey); };
  auto crash = [] {
    CrashReporter::startWithAPIKey(kKey);
    raise(SIGSEGV);
  };
  auto first = inChild(start);
  EXPECT_TRUE(first.exitedCleanly());
  EXPECT_EQ(first.stderrText.find("waiting"), std::string::npos) << "nothing said with no reports";

  // Neither a report cut short nor another file counts.
  fs::create_directories(crashes());
  std::ofstream(crashes() / ".crash-20200101T000000Z-1.txt.partial") << "Popsheet crash report\n";
  std::ofstream(crashes() / "notes.txt") << "mine\n";

  inChild(crash);
  auto second = inChild(start);
  EXPECT_NE(second.stderrText.find("1 crash report waiting in " + crashes().string() + "\n"), std::string::npos)
      << second.stderrText;
  inChild(crash);
  auto third = inChild(start);
  EXPECT_NE(third.stderrText.find("2 crash reports waiting in " + crashes().string() + "\n"), std::string::npos)
      << third.stderrText;
}

// A report cut short (a kill during the handler) goes at a later start, once it is old enough not
// to be another running copy's report in progress; finished reports stay.
TEST_F(CrashReporterTest, ReportsCutShortGoAtALaterStart) {
  fs::create_directories(crashes());
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {".crash-20200101T000000Z-1.txt.partial", "crash-20200101T000000Z-2.txt"}) {
    std::ofstream(crashes() / name) << "Popsheet crash report\n";
    fs::last_write_time(crashes() / name, old);
  }
  std::ofstream(crashes() / ".crash-20200101T000000Z-3.txt.partial") << "Popsheet crash report\n";
  EXPECT_TRUE(inChild([] { CrashReporter::startWithAPIKey(kKey); }).exitedCleanly());
  EXPECT_FALSE(fs::exists(crashes() / ".crash-20200101T000000Z-1.txt.partial"));
  EXPECT_TRUE(fs::exists(crashes() / ".crash-20200101T000000Z-3.txt.partial")) << "young";
  EXPECT_TRUE(fs::exists(crashes() / "crash-20200101T000000Z-2.txt"));
}

// A key of the wrong form is said to be invalid, without showing it, and reports stay local.
TEST_F(CrashReporterTest, AnInvalidKeyIsLoggedWithoutItself) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF01234567";
  const std::vector<std::string> invalid = {"abc123", upper, kKey.substr(1), kKey + "0",
                                            "0123456789abcdef0123456789abcdef0123456g"};
  for (const auto& key : invalid) {
    auto outcome = inChild([&] { CrashReporter::startWithAPIKey(key); });
    EXPECT_TRUE(outcome.exitedCleanly());
    std::string message = CrashReporter::kInvalidKeyMessage;
    auto at = outcome.stderrText.find(message);
    EXPECT_NE(at, std::string::npos) << "key \"" << key << "\": " << outcome.stderrText;
    EXPECT_EQ(outcome.stderrText.find(message, at + 1), std::string::npos) << "one line";
    if (!key.empty()) {
      EXPECT_EQ(outcome.stderrText.find(key), std::string::npos) << key;
    }
  }
  // A valid key, or none at all (a build without the service), says nothing.
  for (const std::string& key : {kKey, std::string()}) {
    auto quiet = inChild([&] { CrashReporter::startWithAPIKey(key); });
    EXPECT_EQ(quiet.stderrText.find(CrashReporter::kInvalidKeyMessage), std::string::npos) << quiet.stderrText;
  }

  auto crashed = inChild([&] {
    CrashReporter::startWithAPIKey(upper);
    raise(SIGSEGV);
  });
  EXPECT_TRUE(crashed.killedBy(SIGSEGV));
  auto files = reports();
  ASSERT_EQ(files.size(), 1u);
  std::string report = readFile(files[0]);
  EXPECT_NE(report.find("Key tag: none\n"), std::string::npos) << report;
  EXPECT_EQ(report.find(upper), std::string::npos);
}

}  // namespace
