#pragma once
// The per-user folders, after the XDG base directory rules: a variable that is unset, empty or not
// an absolute path falls back to its default under $HOME. The application's own folders are its
// identity's folderName inside each.

#include <filesystem>

namespace kit::foundation::Paths {

std::filesystem::path configHome();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path cacheHome();   // $XDG_CACHE_HOME or ~/.cache
std::filesystem::path dataHome();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path stateHome();   // $XDG_STATE_HOME or ~/.local/state

std::filesystem::path configDirectory();  // configHome()/FOLDER
std::filesystem::path cachesDirectory();  // cacheHome()/FOLDER
std::filesystem::path dataDirectory();    // dataHome()/FOLDER
std::filesystem::path stateDirectory();   // stateHome()/FOLDER

// The folder of the running executable (from /proc/self/exe), empty when it cannot be told.
std::filesystem::path executableDirectory();

}  // namespace kit::foundation::Paths
