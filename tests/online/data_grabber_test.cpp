/*
 * Runs DataGrabber against a local HTTP server and checks what it stores, logs and tells its
 * delegate. A test usually places an old copy of a chosen age under a temporary cache folder,
 * starts a refresh, then pumps the run loop until the delegate records an event, because results
 * of a transfer arrive only through that loop. Age is the gap between a file's modification time
 * and a virtual clock set to kNow. The fixture redirects the cache folder through an environment
 * variable and swaps the backend of the shared Application object, so both are process-wide state
 * that it puts back after each test.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Backend.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/ui/Application.h"
#include "online/DataGrabber.h"
#include "tests/kit/net/LocalHttpServer.h"
#include "tests/kit/net/RunLoopPump.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTime.h"

namespace fs = std::filesystem;
using popsheet::DataGrabber;
using popsheet::test::LocalHttpServer;
using popsheet::test::pumpUntil;

namespace {

constexpr double kNow = 1767225600.0;  // 2026-01-01 00:00 UTC on the game's clock
constexpr double kHour = 3600.0;
const std::string kOldCopy = "the old copy\n";
const std::string kNewCopy = "eleven lines would be here\n";
// Served with status 500, yet the ErrorPageIsStored case expects it as the new copy: the grabber
// judges a reply by its body, not by its status.
const std::string kErrorPage = "<html><body>500: the server fell over</body></html>";

const std::string kMaking = DataGrabber::kMakingConnectionLog;
const std::string kReleasing = DataGrabber::kReleasingConnectionLog;
const std::string kAborting = DataGrabber::kAbortingLog;

// Keeps the sequence of indicator changes instead of the last state, so a repeated switch-on or a
// missing switch-off shows up as a wrong list.
class RecordingBackend final : public kit::ui::Backend {
 public:
  bool openURL(const std::string&) override { return false; }
  void networkActivityIndicatorChanged(bool visible) override { changes.push_back(visible); }
  std::vector<bool> changes;
};

// Records the event first and calls onEvent last, touching nothing of the grabber after that, so
// the callback may destroy the grabber.
class RecordingDelegate final : public popsheet::DataGrabberDelegate {
 public:
  void didUpdateData(DataGrabber& grabber) override {
    events.push_back("didUpdateData");
    if (onEvent) onEvent(grabber);
  }
  void downloadFailed(DataGrabber& grabber) override {
    events.push_back("downloadFailed");
    if (onEvent) onEvent(grabber);
  }
  std::vector<std::string> events;
  std::function<void(DataGrabber&)> onEvent;
};

// Sets access and modification time to whole seconds; the cast drops any fraction. For an age of
// 36 + 1/3600 hours the subtraction from kNow is 129601 seconds: doubles near 1.8e9 are about
// 2.4e-7 apart, which swallows the tiny rounding error before the cast could turn it into a lost
// second. ASSERT_EQ leaves only this helper on failure, not the calling test.
void setModificationTime(const fs::path& path, double secondsSinceEpoch) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secondsSinceEpoch);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Gives nullopt for a missing file and for a directory, which differs from the empty string of an
// empty file. The explicit file type check is needed because opening a directory for reading can
// succeed on some platforms.
std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || !fs::is_regular_file(path)) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sends a body of SIZE bytes without announcing its length, as long as the client reads.
void streamBody(LocalHttpServer::Exchange& e, std::size_t size) {
  if (!e.sendHead(200)) return;
  std::string piece(64 * 1024, 'x');
  // For the /huge route this makes up to 128 pieces of 64 KiB. A failed send means the client has
  // gone, so the loop ends early once the grabber gives up on the body.
  for (std::size_t sent = 0; sent < size; sent += piece.size())
    if (!e.send(piece)) return;
}

class DataGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    popsheet::test::PostWaiter::installed();
    // Copied into a string because setenv may invalidate the pointer getenv returned. The optional
    // stays empty if the variable was unset, which TearDown needs to tell apart from a variable
    // set to an empty value.
    if (const char* old = std::getenv("XDG_CACHE_HOME")) _oldCacheHome = old;
    setenv("XDG_CACHE_HOME", cacheHome.path().c_str(), 1);
    kit::ui::Application::sharedApplication().reset();
    kit::ui::Application::sharedApplication().setBackend(&backend);

    server.serve("/feed", 200, kNewCopy);
    server.serve("/empty", 200, "");
    server.serve("/error", 500, kErrorPage);
    // Promises 1000 bytes, sends 100 and then resets the connection, so the client can tell that
    // the body is incomplete.
    server.route("/reset", [](LocalHttpServer::Exchange& e) {
      e.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'r'));
      e.reset();
    });
    server.route("/huge", [](LocalHttpServer::Exchange& e) { streamBody(e, 8u * 1024u * 1024u); });
    // Redirects to itself without end. The RedirectLoop case expects 11 requests: the first one
    // and ten followed redirects.
    server.serve("/loop", 302, "", "Location: /loop\r\n");
    // Leads from HTTP to a local file. The RedirectToFile case expects one request and an
    // untouched old copy, so the grabber must not store what that file holds.
    server.serve("/to-file", 302, "", "Location: file:///etc/passwd\r\n");
    // Announces 20 bytes, sends ten and then holds the transfer open until the test opens the gate
    // or the client disconnects. The marks let a test wait for these stages instead of guessing at
    // timing.
    server.route("/slow", [](LocalHttpServer::Exchange& e) {
      e.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n0123456789");
      e.mark("first half sent");
      auto gate = e.waitForGate();
      if (gate == LocalHttpServer::Exchange::Gate::Opened) e.send("abcdefghij");
      if (gate == LocalHttpServer::Exchange::Gate::ClientLeft) e.mark("client left");
    });
  }

  void TearDown() override {
    // Goes first because destroying a grabber in mid-download aborts it and switches the indicator
    // off, which still needs the application and its backend in place.
    grabber.reset();
    kit::ui::Application::sharedApplication().setBackend(nullptr);
    kit::ui::Application::sharedApplication().reset();
    if (_oldCacheHome) {
      setenv("XDG_CACHE_HOME", _oldCacheHome->c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }

  fs::path caches() const { return cacheHome.path() / "popsheet"; }

  // Replaces the fixture's grabber, so a reference from an earlier call dangles afterwards. The
  // old grabber is destroyed only once the new one is constructed.
  DataGrabber& make(const std::string& url, const std::string& localPath = "proScores.txt") {
    grabber = std::make_unique<DataGrabber>();
    grabber->setDelegate(&delegate);
    grabber->setRemotePath(url, localPath);
    return *grabber;
  }
  // The unnamed stream is closed at the end of its statement, so the content is on file before the
  // time is set; a later flush would renew the modification time and spoil the age. A negative age
  // puts the file in the future.
  void writeCopy(const fs::path& path, const std::string& content, double ageInHours) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    setModificationTime(path, kNow - ageInHours * kHour);
  }
  bool ended() const { return !delegate.events.empty(); }
  // Lists the names directly inside the folder other than the one to keep, without descending into
  // subfolders. The error code turns a missing folder into an empty list instead of an exception.
  std::vector<std::string> strayFiles(const fs::path& folder, const std::string& keep) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().filename() != keep) out.push_back(entry.path().filename().string());
    return out;
  }
  bool indicator() const { return kit::ui::Application::sharedApplication().isNetworkActivityIndicatorVisible(); }

  popsheet::test::TempDir cacheHome{"popsheet-grabber"};
  popsheet::test::VirtualTime time{kNow};
  kit::foundation::LogCapture log;
  RecordingBackend backend;
  LocalHttpServer server;
  popsheet::test::RefusingPort refusing;
  RecordingDelegate delegate;
  std::unique_ptr<DataGrabber> grabber;

 private:
  std::optional<std::string> _oldCacheHome;
};

// What stands at the copy's place before the refresh.
enum class Before { Nothing, File, Directory, CachesFolderIsAFile };
enum class Action { UpdateIfOlderThan, Update };
// Compared by address in the test body, so a case has to name this constant; another literal with
// the same text would be taken for file content.
const char* const kDirectory = "<directory>";
const char* const kWriteFailed = "<write failed>";  // stands for the "Trouble writing" line of the copy's path

struct RefreshCase {
  const char* name;
  Before before;
  double ageInHours;  // of what stands there (file or directory)
  Action action;
  float hours;       // for UpdateIfOlderThan
  const char* path;  // on the server; nullptr: the refusing port
  // Counted at the local server only, so a case that uses the refusing port expects 0.
  std::size_t requests;
  std::vector<std::string> events;
  const char* after;  // the copy's content afterwards, kDirectory, or nullptr for none
  std::vector<std::string> logs;
  // Last and with a default, so that a case may leave it out.
  const char* localPath = "proScores.txt";
};

class DataGrabberRefreshTest : public DataGrabberTest, public ::testing::WithParamInterface<RefreshCase> {};

// Prepares what stands in the copy's place, starts one refresh, lets it end, then compares
// requests, events, indicator, log and files with the case.
TEST_P(DataGrabberRefreshTest, RefreshesByAgeAndKeepsTheOldCopyUnlessANewOneIsStored) {
  const RefreshCase& c = GetParam();
  fs::path copy = caches() / c.localPath;
  switch (c.before) {
    case Before::Nothing: break;
    case Before::File: writeCopy(copy, kOldCopy, c.ageInHours); break;
    case Before::Directory:
      fs::create_directories(copy);
      // Set after the directory exists, since creating it gives it the current time. The age
      // matters: a directory of 37 hours is stale under a limit of 36 and triggers a download.
      setModificationTime(copy, kNow - c.ageInHours * kHour);
      break;
    // Writes a file under the very name of the caches folder, so the folder cannot be created and
    // storing the download fails.
    case Before::CachesFolderIsAFile: writeCopy(caches(), kOldCopy, c.ageInHours); break;
  }
  DataGrabber& g = make(c.path ? server.url(c.path) : refusing.url("/feed"), c.localPath);
  EXPECT_EQ(g.localFilePath(), copy.string());

  if (c.action == Action::Update) {
    g.update();
  } else {
    g.updateIfOlderThan(c.hours);
  }
  // Derived from the expected log: a case with no log lines is one where the existing copy is
  // recent enough and no transfer starts.
  bool downloading = !c.logs.empty();
  EXPECT_EQ(indicator(), downloading) << "shown exactly while downloading";
  EXPECT_TRUE(delegate.events.empty()) << "nothing is told within the call";
  if (downloading) {
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
  }
  // The condition never holds, so this runs the loop for the full time limit. It gives a surplus
  // event or a late indicator change the chance to appear before the checks below.
  pumpUntil([] { return false; }, 2);

  EXPECT_EQ(server.requestCount(), c.requests);
  EXPECT_EQ(delegate.events, c.events);
  EXPECT_FALSE(indicator());
  // Exactly one switch-on and one switch-off for a transfer, and no call at all without one.
  EXPECT_EQ(backend.changes, downloading ? (std::vector<bool>{true, false}) : std::vector<bool>{});
  std::vector<std::string> logs = c.logs;
  // The full line contains the copy's path, which lies in a temporary folder and is known only at
  // run time, so the placeholder is replaced here.
  for (auto& line : logs)
    if (line == kWriteFailed) line = kit::format(DataGrabber::kWriteFailedLog, copy.string());
  EXPECT_EQ(log.lines(), logs);

  if (c.before == Before::CachesFolderIsAFile) {
    EXPECT_EQ(readFile(caches()), kOldCopy) << "the file in the folder's place is left alone";
  } else if (c.after == kDirectory) {
    EXPECT_TRUE(fs::is_directory(copy));
  } else if (c.after) {
    EXPECT_EQ(readFile(copy), std::string(c.after));
    EXPECT_EQ(g.stringContents(), std::string(c.after));
  } else {
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(g.stringContents(), std::nullopt);
  }
  // With a file in its place there is no folder to list.
  if (c.before != Before::CachesFolderIsAFile) {
    EXPECT_EQ(strayFiles(copy.parent_path(), copy.filename().string()), std::vector<std::string>{})
        << "no temporary file is left behind";
  }
}

// Also the log of transfers that end in downloadFailed, such as an empty body or a refused
// connection; only a failed write adds a line between the two.
const std::vector<std::string> kDownloaded{kMaking, kReleasing};
const std::vector<std::string> kNotWritten{kMaking, kWriteFailed, kReleasing};
const std::vector<std::string> kUpdated{"didUpdateData"};
const std::vector<std::string> kFailed{"downloadFailed"};
// This and kNew repeat the text of kOldCopy and kNewCopy as plain pointers for RefreshCase::after,
// and must stay equal to them: the files are written from one pair and checked against the other.
const char* const kOld = "the old copy\n";
const char* const kNew = "eleven lines would be here\n";

// The limit is exclusive: a copy of 36 hours is 129600 seconds old and stays, one second more and
// it is fetched again. A copy dated in the future has a negative age and stays even with a limit
// of 0, while a missing copy is fetched even with a limit of -1. The lambda's result becomes part
// of the test's name, so case names have to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataGrabberRefreshTest,
    ::testing::Values(
        // Age.
        RefreshCase{"NoCopy", Before::Nothing, 0, Action::UpdateIfOlderThan, 36, "/feed", 1, kUpdated, kNew, kDownloaded},
        RefreshCase{"NoCopyNegativeLimit", Before::Nothing, 0, Action::UpdateIfOlderThan, -1, "/feed", 1, kUpdated, kNew, kDownloaded},
        RefreshCase{"FreshCopy30h", Before::File, 30, Action::UpdateIfOlderThan, 36, "/feed", 0, {}, kOld, {}},
        RefreshCase{"CopyOfExactly36h", Before::File, 36, Action::UpdateIfOlderThan, 36, "/feed", 0, {}, kOld, {}},
        RefreshCase{"Copy36hAndASecond", Before::File, 36 + 1 / kHour, Action::UpdateIfOlderThan, 36, "/feed", 1, kUpdated, kNew, kDownloaded},
        RefreshCase{"StaleCopy37h", Before::File, 37, Action::UpdateIfOlderThan, 36, "/feed", 1, kUpdated, kNew, kDownloaded},
        RefreshCase{"FutureCopy", Before::File, -24, Action::UpdateIfOlderThan, 36, "/feed", 0, {}, kOld, {}},
        RefreshCase{"FutureCopyLimitZero", Before::File, -1 / kHour, Action::UpdateIfOlderThan, 0, "/feed", 0, {}, kOld, {}},
        // What the server sends: the old copy stays unless a whole non-empty body came.
        RefreshCase{"EmptyBody", Before::File, 37, Action::UpdateIfOlderThan, 36, "/empty", 1, kFailed, kOld, kDownloaded},
        RefreshCase{"ErrorPageIsStored", Before::File, 37, Action::UpdateIfOlderThan, 36, "/error", 1, kUpdated, kErrorPage.c_str(), kDownloaded},
        RefreshCase{"ConnectionRefused", Before::File, 37, Action::UpdateIfOlderThan, 36, nullptr, 0, kFailed, kOld, kDownloaded},
        RefreshCase{"ResetMidBody", Before::File, 37, Action::UpdateIfOlderThan, 36, "/reset", 1, kFailed, kOld, kDownloaded},
        RefreshCase{"BodyOverTheLimit", Before::File, 37, Action::UpdateIfOlderThan, 36, "/huge", 1, kFailed, kOld, kDownloaded},
        RefreshCase{"RedirectLoop", Before::File, 37, Action::UpdateIfOlderThan, 36, "/loop", 11, kFailed, kOld, kDownloaded},
        RefreshCase{"RedirectToFile", Before::File, 37, Action::UpdateIfOlderThan, 36, "/to-file", 1, kFailed, kOld, kDownloaded},
        // update deletes first, whatever the age, but never a directory.
        RefreshCase{"UpdateReplacesAFreshCopy", Before::File, 1, Action::Update, 0, "/feed", 1, kUpdated, kNew, kDownloaded},
        RefreshCase{"UpdateThatFailsLeavesNoCopy", Before::File, 1, Action::Update, 0, nullptr, 0, kFailed, nullptr, kDownloaded},
        RefreshCase{"UpdateKeepsADirectory", Before::Directory, 1, Action::Update, 0, "/feed", 1, kFailed, kDirectory, kNotWritten},
        // Where the copy goes.
        RefreshCase{"StaleDirectoryInTheCopysPlace", Before::Directory, 37, Action::UpdateIfOlderThan, 36, "/feed", 1, kFailed, kDirectory, kNotWritten},
        RefreshCase{"SubdirectoryIsMade", Before::Nothing, 0, Action::UpdateIfOlderThan, 36, "/feed", 1, kUpdated, kNew, kDownloaded, "feeds/2026/proScores.txt"},
        RefreshCase{"CachesFolderIsAFile", Before::CachesFolderIsAFile, 37, Action::UpdateIfOlderThan, 36, "/feed", 1, kFailed, nullptr, kNotWritten}),
    [](const auto& info) { return std::string(info.param.name); });

// The file system refuses the write part-way (a file size limit), with an old copy in place.
TEST_F(DataGrabberTest, AWriteThatFailsLeavesTheOldCopyWhole) {
  fs::path copy = caches() / "proScores.txt";
  writeCopy(copy, kOldCopy, 37);
  // 4096 bytes against a limit of 100, so the write can begin but not finish.
  server.serve("/big", 200, std::string(4096, 'n'));
  DataGrabber& g = make(server.url("/big"));

  // Restores the limit and the signal handler in its destructor, so they come back even when the
  // ASSERT in the block returns early. Both apply to the whole process, hence the narrow scope.
  struct FileSizeLimit {
    FileSizeLimit() {
      ::getrlimit(RLIMIT_FSIZE, &saved);
      previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // so the write fails with EFBIG instead
      rlimit small = saved;
      // Lowers only the soft limit; an unprivileged process could not raise a lowered hard limit
      // again.
      small.rlim_cur = 100;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit goes back before the handler. In the reverse order, a write in between could raise
    // SIGXFSZ with its default action and end the process.
    ~FileSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, previousHandler);
    }
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
  };
  {
    // Has to cover the pumping too, because the copy is written when the transfer completes, after
    // updateIfOlderThan has returned.
    FileSizeLimit limit;
    g.updateIfOlderThan(36);
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
  }
  EXPECT_EQ(delegate.events, kFailed);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{kMaking, kit::format(DataGrabber::kWriteFailedLog, copy.string()),
                                                   kReleasing}));
  // The old content survives only if the new bytes never go straight into the copy's own file.
  EXPECT_EQ(readFile(copy), kOldCopy);
  EXPECT_EQ(strayFiles(caches(), "proScores.txt"), std::vector<std::string>{});
  EXPECT_FALSE(indicator());
}

TEST_F(DataGrabberTest, AbortDuringASlowBodyDeliversNothingAfterwards) {
  fs::path copy = caches() / "proScores.txt";
  writeCopy(copy, kOldCopy, 37);
  DataGrabber& g = make(server.url("/slow"));
  // Read before the refresh starts, so that the post carrying the first half counts as new.
  auto posts = popsheet::test::PostWaiter::installed().posts();
  g.updateIfOlderThan(36);
  EXPECT_TRUE(indicator());
  ASSERT_TRUE(server.waitForMark("first half sent"));
  // The first half is queued for the grabber but not delivered yet: abort drops it too.
  EXPECT_TRUE(popsheet::test::waitForPosts(posts, 1));

  g.abort();
  EXPECT_FALSE(indicator());
  EXPECT_TRUE(server.waitForMark("client left")) << "the transfer is really stopped";
  // Runs the loop after the abort, so that a piece still queued would reach the grabber now if it
  // had not been dropped.
  pumpUntil([] { return false; }, 2);

  EXPECT_EQ(delegate.events, std::vector<std::string>{});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{kMaking, kAborting}));
  EXPECT_EQ(backend.changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(readFile(copy), kOldCopy);

  // The grabber is idle again: a later refresh starts afresh.
  log.clear();
  server.openGate();
  g.setRemotePath(server.url("/feed"), "proScores.txt");
  // The aborted transfer left the copy at 37 hours, so the same limit of 36 starts a download
  // again.
  g.updateIfOlderThan(36);
  ASSERT_TRUE(pumpUntil([&] { return ended(); }));
  EXPECT_EQ(log.lines(), kDownloaded);
  EXPECT_EQ(readFile(copy), kNewCopy);
}

// Expects the same log as an explicit abort: the destructor stops the transfer itself and tells
// the delegate nothing. No copy exists beforehand, so the limit plays no part in starting it.
TEST_F(DataGrabberTest, DestroyingTheGrabberStopsItsDownload) {
  make(server.url("/slow"));
  grabber->updateIfOlderThan(36);
  ASSERT_TRUE(server.waitForMark("first half sent"));
  grabber.reset();
  EXPECT_FALSE(indicator());
  EXPECT_TRUE(server.waitForMark("client left"));
  pumpUntil([] { return false; }, 2);
  EXPECT_EQ(delegate.events, std::vector<std::string>{});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{kMaking, kAborting}));
  EXPECT_FALSE(fs::exists(caches() / "proScores.txt"));
}

// Calls made during a transfer neither start a second one nor restart the first. Each that would
// need a refresh logs the carry-on line, and one request serves them all.
TEST_F(DataGrabberTest, WhileDownloadingEveryRefreshCarriesOnWithTheOneUnderWay) {
  fs::path copy = caches() / "proScores.txt";
  writeCopy(copy, kOldCopy, 37);
  std::string url = server.url("/slow");
  DataGrabber& g = make(url);
  g.updateIfOlderThan(36);
  ASSERT_TRUE(server.waitForMark("first half sent"));
  const std::string carryOn = kit::format(DataGrabber::kAlreadyDownloadingLog, url);
  // Pins the wording literally; the other checks build their text from the same constant and would
  // not notice a change to it.
  ASSERT_EQ(carryOn, "We already have a buffer - Carry on for '" + url + "'");

  // The copy is 37 hours old, so a limit of 0 asks for a refresh, which gives the first of the
  // three carry-on lines.
  g.updateIfOlderThan(0);
  // Unlike a refresh, this tells the delegate within the call and logs nothing, as a copy exists
  // whatever its age.
  g.download();  // a copy is there: told at once
  EXPECT_EQ(delegate.events, kUpdated);
  g.update();  // deletes the copy, then carries on
  EXPECT_FALSE(fs::exists(copy));
  g.download();  // no copy now: a refresh, which carries on
  EXPECT_EQ(log.lines(), (std::vector<std::string>{kMaking, carryOn, carryOn, carryOn}));

  server.openGate();
  // The first event came from download() while the old copy was there; the second marks the end of
  // the transfer.
  ASSERT_TRUE(pumpUntil([&] { return delegate.events.size() == 2; }));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"didUpdateData", "didUpdateData"}));
  EXPECT_EQ(readFile(copy), "0123456789abcdefghij");
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(backend.changes, (std::vector<bool>{true, false}));
}

TEST_F(DataGrabberTest, NoValidURLMeansNoTransferAndTheGrabberStaysIdle) {
  for (const char* text : {"not a url", "ftp://popsheet.org/PopsheetServer/competitions", "popsheet.org/feed", ""}) {
    SCOPED_TRACE(text);
    DataGrabber& g = make(text);
    // Drops the lines of the previous round and anything make() logged, so only the two refresh
    // attempts are compared.
    log.clear();
    EXPECT_FALSE(g.remoteURL());
    g.updateIfOlderThan(36);
    g.updateIfOlderThan(36);  // idle again, so it tries again rather than carrying on
    const std::string issue = DataGrabber::kConnectionFailedLog;
    EXPECT_EQ(log.lines(), (std::vector<std::string>{kMaking, issue, kMaking, issue}));
    // A failed start shows up in the log alone: the indicator is never switched on and the
    // delegate hears nothing.
    EXPECT_EQ(backend.changes, std::vector<bool>{});
    EXPECT_EQ(delegate.events, std::vector<std::string>{});
  }
}

TEST_F(DataGrabberTest, SetRemotePathWithoutAPathChangesNothing) {
  DataGrabber& g = make(server.url("/feed"), "proScores.txt");
  // Without a remote path the call is ignored as a whole, so the local path given with it is not
  // taken over either.
  g.setRemotePath(std::nullopt, "elsewhere.txt");
  ASSERT_TRUE(g.remoteURL());
  EXPECT_EQ(g.remoteURL()->absoluteString(), server.url("/feed"));
  EXPECT_EQ(g.localFilePath(), (caches() / "proScores.txt").string());
  g.setRemotePath(server.url("/other"), "/leading/slash.txt");
  // Joining with std::filesystem discards the left side when the right side is absolute, so the
  // leading slash has to be gone before the path is appended to the caches folder.
  EXPECT_EQ(g.localFilePath(), (caches() / "leading/slash.txt").string()) << "a path component, never absolute";
}

// The indicator is shared by the whole application, so an abort may switch it off only if this
// grabber had a download running.
TEST_F(DataGrabberTest, AbortWhileIdleOnlyLogs) {
  DataGrabber& g = make(server.url("/feed"));
  kit::ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);  // someone else's
  g.abort();
  EXPECT_TRUE(indicator());
  EXPECT_EQ(log.lines(), std::vector<std::string>{kAborting});
}

// Covers the success and the failure notification. In both the grabber must not touch its own
// members once the delegate has been called.
TEST_F(DataGrabberTest, ADelegateMayDestroyTheGrabberWhenTold) {
  for (const char* path : {"/feed", "/empty"}) {
    SCOPED_TRACE(path);
    // ended() looks at this list, so events of the first round would end the second wait at once.
    delegate.events.clear();
    delegate.onEvent = [this](DataGrabber&) { grabber.reset(); };
    // Gives copy/feed and copy/empty, so the second round finds no copy from the first and has to
    // download.
    make(server.url(path), std::string("copy") + path).updateIfOlderThan(36);
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_FALSE(grabber);
    EXPECT_FALSE(indicator());
  }
}

// The result is all or nothing: one malformed sequence makes the whole copy unreadable as text,
// with no replacement characters and no valid prefix returned.
TEST_F(DataGrabberTest, StringContentsIsTheWholeCopyWhenItIsUTF8) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The row with a NUL passes its length of 6 explicitly; built from the bare literal, the string
  // would end after 4 characters and not test the NUL.
  const Case cases[] = {
      {"ascii", "1\n2\n3\tfield\n", true},
      {"empty", "", true},
      {"multibyte", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x88", true},
      {"carriage returns and a NUL", std::string("a\r\nb\0c", 6), true},
      {"lone continuation byte", "abc\x80", false},
      {"overlong slash", "\xc0\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"truncated sequence", "euro \xe2\x82", false},
      {"Latin-1", "caf\xe9", false},
  };
  fs::path copy = caches() / "proScores.txt";
  DataGrabber& g = make(server.url("/feed"));
  // A missing copy gives nullopt, whereas the empty file among the cases gives an empty string.
  EXPECT_EQ(g.stringContents(), std::nullopt) << "no copy";
  for (const Case& c : cases) {
    // Opening the stream truncates the file, so nothing of a longer previous case remains.
    writeCopy(copy, c.bytes, 1);
    EXPECT_EQ(g.stringContents(), c.valid ? std::optional<std::string>(c.bytes) : std::nullopt) << c.name;
  }
  fs::remove(copy);
  fs::create_directories(copy);
  EXPECT_EQ(g.stringContents(), std::nullopt) << "a directory";
}

TEST_F(DataGrabberTest, ImageContentsDecodesACopyThatIsAnImage) {
  fs::path copy = caches() / "picture.png";
  DataGrabber& g = make(server.url("/feed"), "picture.png");
  EXPECT_EQ(g.imageContents(), nullptr);
  EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "no copy is not worth a log line";
  kit::graphics::ImageContext context({3, 2}, 1);
  // No writeCopy has run yet in this test, so the folder for the PNG has to be made here.
  fs::create_directories(caches());
  ASSERT_TRUE(context.image()->writePNG(copy));
  auto image = g.imageContents();
  ASSERT_TRUE(image);
  // The context is 3 by 2 points at scale 1, so points and pixels agree.
  EXPECT_EQ(image->pixelWidth(), 3);
  EXPECT_EQ(image->pixelHeight(), 2);
  // The name still ends in .png, so the null result has to come from the content.
  writeCopy(copy, "not a picture", 1);
  EXPECT_EQ(g.imageContents(), nullptr);
}

}  // namespace
