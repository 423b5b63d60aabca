#pragma once
// The crash reporter: started first at launch, it catches the fatal signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) and writes a report of each crash to $XDG_STATE_HOME/FOLDER/crashes/ (FOLDER: the application identity's folderName)
// (crash-<UTC time>-<pid>.txt: the signal, the time, the game's version and a backtrace), then lets
// the signal kill the process as it would have. A C++ exception that nothing caught ends the game
// by an abort as before; the log and the report first say what it was (its type and what()). A report appears whole or not at all (it is written
// under a hidden name and renamed when complete). At each start it logs how many reports wait.
//
// The handler runs on a stack of its own (so a stack overflow is caught too) and uses only calls that
// are safe in a signal handler: everything it needs is prepared at start.
//
// The key is a secret: it is never logged nor written; a report carries at most a short tag made
// from it that cannot be turned back into it. A key that is not 40 lowercase hexadecimal characters
// is logged as not valid (the key itself is not), and reports stay on this machine all the same.
// There is no upload: reports are kept for the player or a bug report.
//
// Main thread only.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kit::services::crash {

class CrashReporter {
 public:
  // Installs the handlers (once; later calls do nothing).
  static void startWithAPIKey(const std::string& key);
  // The version that reports name, before or after the start.
  static void setVersion(const std::string& version);
  static bool isStarted();

  static std::filesystem::path reportsDirectory();  // the state folder's crashes/
  // Reports in the folder (crash-*.txt; a report cut short by a second crash does not count).
  static std::size_t waitingReportCount();
  static bool isValidAPIKey(std::string_view key);
  // The tag of KEY in reports: the last 8 hex digits of its 64-bit FNV-1a hash.
  static std::string keyTag(std::string_view key);

  static constexpr const char* kInvalidKeyMessage = "Crash reporter key is not valid; reports stay on this machine";
};

}  // namespace kit::services::crash
