#pragma once
// Shared by the games tests: a fresh store file per test, and the faults a store file can have.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/services/games/ForeignConnection.h"
#include "kit/services/games/Store.h"
#include "tests/support/TempDir.h"

namespace games_test {

namespace fs = std::filesystem;
using kit::services::games::ForeignConnection;
using kit::services::games::Store;

// Points the shared store at a new file in a temporary folder, closed and forgotten at the end.
class StoreFile {
 public:
  StoreFile() { Store::shared().setPath(path()); }
  ~StoreFile() { Store::shared().setPath({}); }
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  fs::path path() const { return _dir.path() / "games.sqlite"; }
  const fs::path& folder() const { return _dir.path(); }

 private:
  popsheet::test::TempDir _dir{"popsheet-games"};
};

inline void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string garbage() {
  std::string bytes;
  for (int i = 0; i < 8192; ++i) bytes.push_back(static_cast<char>((i * 7919 + 13) % 251));
  return bytes;
}

// A fault put on the shared store's file while the store is closed; make() returns what takes it
// away again.
struct Fault {
  std::string name;
  std::string what;  // as the trace and the failure name it
  std::function<std::function<void()>(const StoreFile&)> make;
};

inline std::vector<Fault> storeFaults() {
  return {
      {"locked", "store locked",
       [](const StoreFile& file) -> std::function<void()> {
         auto other = std::make_shared<ForeignConnection>(file.path());
         EXPECT_TRUE(other->beginExclusive()) << "the test could not take the lock";
         return [other] { other->rollback(); };
       }},
      {"corrupt", "store corrupt",
       [](const StoreFile& file) -> std::function<void()> {
         fs::remove(file.path().string() + "-wal");
         fs::remove(file.path().string() + "-shm");
         writeBytes(file.path(), garbage());
         return [path = file.path()] { fs::remove(path); };
       }},
      {"newer version", "store version 7 unknown",
       [](const StoreFile& file) -> std::function<void()> {
         fs::remove(file.path());
         EXPECT_TRUE(ForeignConnection(file.path()).setUserVersion(7));
         return [path = file.path()] { fs::remove(path); };
       }},
      {"unwritable", "store unwritable",
       [](const StoreFile& file) -> std::function<void()> {
         // The store's folder cannot be made: a plain file stands where it would go.
         auto blocker = file.folder() / "not-a-folder";
         writeBytes(blocker, "x");
         Store::shared().setPath(blocker / "games.sqlite");
         return [&file, blocker] {
           fs::remove(blocker);
           Store::shared().setPath(file.path());
         };
       }},
  };
}

}  // namespace games_test
