/*
 * Finds and starts helper programs, and reads the user's settings from the environment and
 * user-dirs.dirs. hasProgram walks PATH without running anything, while spawn starts a program and
 * leaves a background thread to collect it. Callers go through desktop(), so a subclass installed
 * with setDesktop replaces this behaviour through the virtual methods.
 */
#include "kit/services/share/Desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "kit/foundation/FileAccess.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

// POSIX leaves it to the program to declare this variable itself.
extern char** environ;

namespace kit::services::share {

Desktop::~Desktop() = default;

bool Desktop::hasProgram(const std::string& name) const {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to the usual system folders. The view points into the
  // environment's own storage, so PATH must not change during the walk.
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    if (dir.empty()) continue;  // an empty entry would mean the working folder: not a place for helpers
    std::string file = dir + "/" + name;
    struct stat st{};
    // A folder can pass the X_OK test too, hence the check for a regular file; stat follows links,
    // so a link to a program counts.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool Desktop::spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to argv's own strings, which outlive the call; posix_spawnp takes char* but
  // does not write through it.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  // Blocked and ignored signals pass through exec, so without the empty mask and the two defaults
  // the helper would inherit the game's settings.
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#endif
  posix_spawnattr_setflags(&attr, flags);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = 0;
  int error = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (error != 0) {
    foundation::log("Could not start " + argv[0] + ": " + std::strerror(error));
    return false;
  }
  // The child runs on its own; this thread only collects its exit status so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::filesystem::path Desktop::picturesDirectory() const {
  const std::filesystem::path home = [] {
    const char* h = std::getenv("HOME");
    return std::filesystem::path(h && *h ? h : "/tmp");
  }();
  // user-dirs.dirs holds shell-style lines such as XDG_PICTURES_DIR="$HOME/Bilder". Read as any file
  // that someone else may have put in place: a FIFO or a device there must not hang the share.
  auto contents = foundation::FileAccess::read(foundation::Paths::configHome() / "user-dirs.dirs", 64 * 1024);
  std::istringstream dirs(contents.bytes);
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  while (std::getline(dirs, line)) {
    // The length test drops a line that is only the key, whose opening quote would pass for the
    // closing one. XDG_PICTURES_DIR="$HOME/Bilder" leaves $HOME/Bilder, and cutting the 6
    // characters of "$HOME/" gives Bilder under home. A value of any other relative form is passed
    // over and the search goes on.
    if (!line.starts_with(kKey) || line.size() < kKey.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value.starts_with('/')) return value;
  }
  return home / "Pictures";
}

std::optional<std::string> Desktop::environment(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

namespace {
Desktop gRealDesktop;
Desktop* gDesktop = nullptr;
}  // namespace

Desktop& desktop() { return gDesktop ? *gDesktop : gRealDesktop; }
void setDesktop(Desktop* d) { gDesktop = d; }

}  // namespace kit::services::share
