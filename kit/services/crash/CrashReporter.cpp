#include "kit/services/crash/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>

#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/Exceptions.h"
#include "kit/foundation/FileAccess.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace kit::services::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kHeaderCapacity = 1024;
constexpr std::size_t kExceptionCapacity = 512;
constexpr int kMaximumFrames = 64;
// A report is written as ".crash-....txt.partial" beside its final name, then renamed.
constexpr const char* kPartialReportPrefix = ".crash-";

// Everything the handler touches, made before any crash: no allocation happens in the handler.
struct State {
  bool started = false;
  std::string version = "unknown";
  std::string name;  // the application's display name, taken at start
  std::string keyTag = "none";
  double startTime = 0;

  char directory[PATH_MAX] = {};
  std::size_t directoryLength = 0;
  // Two headers: setVersion writes the one not in use, then switches, so a crash always finds a
  // whole one.
  char headers[2][kHeaderCapacity] = {};
  std::size_t headerLengths[2] = {};
  std::atomic<int> header{0};
  std::atomic_flag crashing = ATOMIC_FLAG_INIT;
  // An exception that nothing caught, described by the terminate handler before it aborts: the
  // abort's report carries it.
  char exception[kExceptionCapacity] = {};
  std::atomic_flag terminating = ATOMIC_FLAG_INIT;
  alignas(16) char stack[64 * 1024] = {};
};

State& state() {
  static State* s = new State;  // lives as long as the process; a crash may come during teardown
  return *s;
}

// ---- Formatting without the C library's locale-aware, allocating functions ----

// Appends into a fixed buffer, dropping what does not fit.
struct Writer {
  char* out;
  std::size_t capacity;
  std::size_t length = 0;

  void text(const char* s) {
    while (*s && length + 1 < capacity) out[length++] = *s++;
    out[length] = 0;
  }
  void text(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n && length + 1 < capacity; ++i) out[length++] = s[i];
    out[length] = 0;
  }
  void number(std::uint64_t v, int width = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v && n < 24);
    while (n < width && n < 24) digits[n++] = '0';
    while (n > 0 && length + 1 < capacity) out[length++] = digits[--n];
    out[length] = 0;
  }
  void integer(std::int64_t v) {
    if (v < 0) text("-");
    number(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
  }
  void hex(std::uintptr_t v) {
    text("0x");
    char digits[2 * sizeof v];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v && n < static_cast<int>(sizeof digits));
    while (n > 0 && length + 1 < capacity) out[length++] = digits[--n];
    out[length] = 0;
  }
};

struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// Seconds since the epoch as a UTC date (days to civil date after H. Hinnant's public algorithm).
CivilTime civil(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  auto doe = static_cast<unsigned>(days - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {y, m, d, static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
          static_cast<unsigned>(rest % 60)};
}

// "2026-12-18 09:00:15 UTC"
void readableTime(Writer& w, std::int64_t seconds) {
  CivilTime t = civil(seconds);
  w.number(static_cast<std::uint64_t>(t.year), 4);
  w.text("-");
  w.number(t.month, 2);
  w.text("-");
  w.number(t.day, 2);
  w.text(" ");
  w.number(t.hour, 2);
  w.text(":");
  w.number(t.minute, 2);
  w.text(":");
  w.number(t.second, 2);
  w.text(" UTC");
}

// "20261218T090015Z", for file names that sort by time.
void compactTime(Writer& w, std::int64_t seconds) {
  CivilTime t = civil(seconds);
  w.number(static_cast<std::uint64_t>(t.year), 4);
  w.number(t.month, 2);
  w.number(t.day, 2);
  w.text("T");
  w.number(t.hour, 2);
  w.number(t.minute, 2);
  w.number(t.second, 2);
  w.text("Z");
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

void buildHeader() {
  State& s = state();
  int next = 1 - s.header.load();
  Writer w{s.headers[next], kHeaderCapacity};
  w.text(s.name.c_str());
  w.text(" crash report\n");
  w.text("Version: ");
  w.text(s.version.c_str());
  w.text("\nKey tag: ");
  w.text(s.keyTag.c_str());
  w.text("\nStarted: ");
  readableTime(w, static_cast<std::int64_t>(s.startTime));
  w.text("\n");
  s.headerLengths[next] = w.length;
  s.header.store(next);
}

void handleCrash(int signal, siginfo_t* info, void*) {
  State& s = state();
  // Another thread is writing its report and will end the process.
  if (s.crashing.test_and_set()) {
    for (;;) pause();
  }
  int savedErrno = errno;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  pid_t pid = getpid();

  if (s.directoryLength == 0) {
    errno = savedErrno;
    raise(signal);
    return;
  }
  char fileName[96];
  Writer file{fileName, sizeof fileName};
  file.text("crash-");
  compactTime(file, now.tv_sec);
  file.text("-");
  file.number(static_cast<std::uint64_t>(pid));
  file.text(".txt");
  char finalPath[PATH_MAX + 128];
  Writer whole{finalPath, sizeof finalPath};
  whole.text(s.directory, s.directoryLength);
  whole.text("/");
  whole.text(fileName);
  char partialPath[PATH_MAX + 128];
  Writer partial{partialPath, sizeof partialPath};
  partial.text(s.directory, s.directoryLength);
  partial.text("/.");
  partial.text(fileName);
  partial.text(".partial");

  int fd = ::open(partialPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    int h = s.header.load();
    writeAll(fd, s.headers[h], s.headerLengths[h]);
    char line[256 + kExceptionCapacity];
    Writer w{line, sizeof line};
    w.text("Signal: ");
    w.number(static_cast<std::uint64_t>(signal));
    w.text(" (");
    w.text(signalName(signal));
    w.text(")\n");
    if (info && signal != SIGABRT) {
      w.text("Code: ");
      w.integer(info->si_code);
      w.text("\nAddress: ");
      w.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
      w.text("\n");
    }
    if (s.exception[0]) {
      w.text("Exception: ");
      w.text(s.exception);
      w.text("\n");
    }
    w.text("Time: ");
    readableTime(w, now.tv_sec);
    w.text("\nProcess: ");
    w.number(static_cast<std::uint64_t>(pid));
    w.text("\nBacktrace:\n");
    writeAll(fd, line, w.length);
    void* frames[kMaximumFrames];
    int count = backtrace(frames, kMaximumFrames);
    backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "End of report\n");
    fsync(fd);
    ::close(fd);
    ::rename(partialPath, finalPath);

    char note[PATH_MAX + 128];
    Writer n{note, sizeof note};
    n.text(s.name.c_str());
    n.text(" crashed (");
    n.text(signalName(signal));
    n.text("); report written to ");
    n.text(finalPath);
    n.text("\n");
    writeAll(STDERR_FILENO, note, n.length);
  }
  errno = savedErrno;
  // The handler was reset to the default on entry: this ends the process as the signal would have
  // (a fault that is re-raised here does not come back to a handler).
  raise(signal);
}

// std::terminate's handler: an exception that left the game (or one thrown where none may be) is
// described, in the log and for the report, and the abort that follows writes the report. Not a
// signal handler: it may allocate, and does only to describe.
[[noreturn]] void handleTerminate() noexcept {
  State& s = state();
  if (!s.terminating.test_and_set() && std::current_exception()) {
    std::string words = foundation::describeCurrentException();
    std::size_t length = std::min(words.size(), kExceptionCapacity - 1);
    std::memcpy(s.exception, words.data(), length);
    s.exception[length] = 0;
    foundation::log(std::string(foundation::kUncaughtException) + " " + s.exception);
  }
  std::abort();
}

}  // namespace

std::filesystem::path CrashReporter::reportsDirectory() { return foundation::Paths::stateDirectory() / "crashes"; }

std::size_t CrashReporter::waitingReportCount() {
  std::error_code ec;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(reportsDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with("crash-") && name.ends_with(".txt") && it->is_regular_file(ec)) ++count;
  }
  return count;
}

bool CrashReporter::isStarted() { return state().started; }

void CrashReporter::setVersion(const std::string& version) {
  State& s = state();
  s.version = version;
  if (s.started) buildHeader();
}

void CrashReporter::startWithAPIKey(const std::string& key) {
  State& s = state();
  if (s.started) return;
  s.name = foundation::applicationIdentity().displayName;
  if (isValidAPIKey(key)) {
    s.keyTag = keyTag(key);
  } else if (!key.empty()) {  // no key at all is a build without a service: reports simply stay here
    foundation::log(kInvalidKeyMessage);
  }

  auto directory = reportsDirectory();
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  // Reports that a second signal or a kill cut short while they were written.
  if (!ec) foundation::FileAccess::removeStaleFiles(directory, kPartialReportPrefix);
  if (ec) {
    foundation::log("Crash reports cannot be kept in " + directory.string() + ": " + ec.message());
  } else if (std::size_t waiting = waitingReportCount(); waiting > 0) {
    foundation::log(std::to_string(waiting) + (waiting == 1 ? " crash report" : " crash reports") + " waiting in " +
                    directory.string());
  }
  std::string path = directory.string();
  if (path.size() < sizeof s.directory) {
    std::memcpy(s.directory, path.c_str(), path.size() + 1);
    s.directoryLength = path.size();
  }

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  s.startTime = static_cast<double>(now.tv_sec);
  buildHeader();

  // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
  void* frame[1];
  backtrace(frame, 1);

  stack_t stack{};
  stack.ss_sp = s.stack;
  stack.ss_size = sizeof s.stack;
  sigaltstack(&stack, nullptr);

  struct sigaction action{};
  action.sa_sigaction = handleCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  std::set_terminate(handleTerminate);
  s.started = true;
}

}  // namespace kit::services::crash
