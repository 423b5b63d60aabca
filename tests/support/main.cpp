// The main of every test program: each run gets fresh XDG folders of its own (so no test touches the
// user's preferences or caches), the bundle that the build made, and the implementations behind kit's
// interfaces that the desktop program uses. The game's tests (POPSHEET_TEST_GAME) also get the game's
// build settings, handed over as the program hands them at launch.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/CairoEngine.h"
#include "kit/net/CurlTransfer.h"
#include "kit/services/games/SqliteStore.h"
#include "tests/support/TempDir.h"

#ifdef POPSHEET_TEST_GAME
#include "app/Identity.h"
#include "app/Settings.h"
#endif

int main(int argc, char** argv) {
#ifdef POPSHEET_TEST_GAME
  kit::foundation::setApplicationIdentity(popsheet::applicationIdentity());
#else
  // Kit's tests run as an application of the same name, so their folders and texts read as the game's.
  kit::foundation::setApplicationIdentity(
      {"Popsheet", "popsheet", "org.popsheet.Popsheet", "org.popsheet.Popsheet", "popsheet"});
#endif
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
  kit::graphics::Engine::install(&kit::graphics::CairoEngine::shared());
  kit::net::CurlTransfer::install();
  kit::services::games::Store::install(&kit::services::games::SqliteStore::shared());
#ifdef POPSHEET_TEST_GAME
  popsheet::installBuildSettings();
#endif
  return RUN_ALL_TESTS();
}
