#pragma once
// What the share sheet needs of the desktop: which helper programs are installed, starting one, the
// user's pictures folder and the session's environment. The default looks at the real machine; a test
// installs a subclass that records the commands instead of running them (setDesktop), so no test ever
// starts a mail client or writes into the user's home.
//
// A program is always started from an argument vector with posix_spawnp, never through a shell: a
// text of the player's or a translator's reaches the program as exactly one argument, whatever
// quotes, blanks, newlines or "$(...)" it holds. Main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kit::services::share {

class Desktop {
 public:
  virtual ~Desktop();

  // Whether NAME is an executable file in one of PATH's folders.
  virtual bool hasProgram(const std::string& name) const;
  // Starts ARGV[0] (looked up on PATH) with ARGV as its arguments: standard input from /dev/null, a
  // session of its own (the mail client outlives the game), default signal handling. Does not wait;
  // a helper thread reaps the child when it exits. Returns whether it started (one log line if not).
  virtual bool spawn(const std::vector<std::string>& argv);
  // XDG_PICTURES_DIR from user-dirs.dirs (in XDG_CONFIG_HOME), else ~/Pictures.
  virtual std::filesystem::path picturesDirectory() const;
  // The variable NAME of the environment, if set and not empty (WAYLAND_DISPLAY, DISPLAY).
  virtual std::optional<std::string> environment(const std::string& name) const;
};

// The desktop the sheet uses: the one installed by setDesktop, or the real one.
Desktop& desktop();
// Installs DESKTOP (not owned; it must outlive its use), or the real desktop again with nullptr.
void setDesktop(Desktop* desktop);

}  // namespace kit::services::share
