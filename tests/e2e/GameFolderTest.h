#pragma once
// The base of the tests that run the real program: a temporary folder holding the game's per-user
// folders, the environment that points the game at them, and script files for its replays.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace popsheet::test {

class GameFolderTest : public ::testing::Test {
 protected:
  // EXTRA: more VARIABLE=VALUE words for the environment, after the folders and the language.
  explicit GameFolderTest(std::string extra) : _extra(std::move(extra)) {}

  TempDir dir;

  // "env XDG_CONFIG_HOME=… XDG_STATE_HOME=… LANG=en_US.UTF-8 EXTRA ": the start of a command line.
  std::string env() const {
    auto d = dir.path().string();
    return "env XDG_CONFIG_HOME=" + d + "/config XDG_CACHE_HOME=" + d + "/cache XDG_DATA_HOME=" + d +
           "/data XDG_STATE_HOME=" + d + "/state LANG=en_US.UTF-8 " + _extra + " ";
  }
  // The same folders and language as variables for a ChildProcess, and MORE after them.
  using Variables = std::vector<std::pair<std::string, std::string>>;
  Variables variables(const Variables& more) const {
    auto d = dir.path().string();
    Variables out = {{"XDG_CONFIG_HOME", d + "/config"}, {"XDG_CACHE_HOME", d + "/cache"},
                     {"XDG_DATA_HOME", d + "/data"},     {"XDG_STATE_HOME", d + "/state"},
                     {"LANG", "en_US.UTF-8"},            {"LANGUAGE", ""}};
    out.insert(out.end(), more.begin(), more.end());
    return out;
  }
  // TEXT as the folder's script.txt.
  std::filesystem::path script(const std::string& text) const {
    auto p = dir.path() / "script.txt";
    std::ofstream(p) << text;
    return p;
  }

 private:
  std::string _extra;
};

}  // namespace popsheet::test
