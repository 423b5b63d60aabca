#pragma once
// Private XDG folders for the length of the process, so a benchmark reads and writes only its own.

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace popsheet::bench {

struct Folders {
  std::filesystem::path root;
  Folders() {
    char pattern[] = "/tmp/popsheet-bench-XXXXXX";
    root = mkdtemp(pattern);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
      setenv(name, (root / name).c_str(), 1);
    }
  }
  ~Folders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace popsheet::bench
