/*
 * Works out the per-user folders from the environment and the executable's folder from /proc. The
 * variables are read again on each call, so a change applies to the next one. Paths are only
 * composed here; no folder is created.
 */
#include "kit/foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "kit/foundation/ApplicationIdentity.h"

namespace kit::foundation::Paths {
namespace {

std::filesystem::path home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  // Without a usable HOME the password database is asked, and /tmp is the last resort.
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::filesystem::path fromEnv(const char* name, const char* fallbackUnderHome) {
  const char* v = std::getenv(name);
  if (v && *v && v[0] == '/') return v;
  return home() / fallbackUnderHome;
}

}  // namespace

std::filesystem::path configHome() { return fromEnv("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheHome() { return fromEnv("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path dataHome() { return fromEnv("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path stateHome() { return fromEnv("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path configDirectory() { return configHome() / applicationIdentity().folderName; }
std::filesystem::path cachesDirectory() { return cacheHome() / applicationIdentity().folderName; }
std::filesystem::path dataDirectory() { return dataHome() / applicationIdentity().folderName; }
std::filesystem::path stateDirectory() { return stateHome() / applicationIdentity().folderName; }

std::filesystem::path executableDirectory() {
  std::error_code ec;
  // If the running file was deleted, Linux adds " (deleted)" to the link's target; that touches
  // only the file name, so the parent folder still comes out right.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace kit::foundation::Paths
