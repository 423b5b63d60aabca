/*
 * Makes a uniquely named folder and deletes its whole tree, ignoring errors, on destruction.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>

namespace popsheet::test {

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  _path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Without write permission on the folder, its entries could not be removed.
  std::filesystem::permissions(_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(_path, ec);
}

}  // namespace popsheet::test
