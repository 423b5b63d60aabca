// The main of every test program: each run gets fresh XDG folders of its own (so no test touches the
// user's preferences or caches) and the bundle that the build made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/foundation/Bundle.h"
#include "tests/support/TempDir.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  static popsheet::test::TempDir home("popsheet-test-home");
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
    auto dir = home.path() / var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
  setenv("LANG", "en_US.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANGUAGE");
  kit::foundation::Bundle::mainBundle().setResourcePath(POPSHEET_TEST_BUNDLE_DIR);
  kit::foundation::Bundle::mainBundle().setLanguages({"en"});
  return RUN_ALL_TESTS();
}
