#pragma once
// Another program's connection to a store file, for tests and tools: it holds the write lock as a
// second process would, and reads or sets the schema version without any of the store's checks.
// It waits for no lock: what it cannot have at once fails.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kit::services::games {

class ForeignConnection {
 public:
  // Opens (and creates) FILE; isOpen() says whether that worked.
  explicit ForeignConnection(const std::filesystem::path& file);
  ~ForeignConnection();
  ForeignConnection(const ForeignConnection&) = delete;
  ForeignConnection& operator=(const ForeignConnection&) = delete;

  bool isOpen() const;
  // BEGIN EXCLUSIVE, held until rollback() or the end of this object. False when it cannot be had.
  bool beginExclusive();
  void rollback();
  std::optional<int> userVersion();
  bool setUserVersion(int version);
  // Runs SQL statements that return no rows.
  bool execute(const std::string& sql);

 private:
  struct Handle;
  std::unique_ptr<Handle> _handle;
};

}  // namespace kit::services::games
