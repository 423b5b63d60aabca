/*
 * Runs the saved desktop choices through real files in a temporary folder. A test puts text at the
 * file's path, or leaves it absent, builds a settings object on it, and then checks the getters,
 * the captured log and the JSON left on disk. A change is only queued on the run loop, and virtual
 * time stands still here, so it reaches the disk through synchronize() or when the settings object
 * is destroyed. That is why many tests keep the object in an inner block and read the file after
 * it.
 */
#include "kit/backend/sdl/DesktopSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "kit/backend/sdl/MuteSwitch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Value.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTime.h"

namespace {

using kit::backend::sdl::DesktopSettings;
using kit::backend::sdl::MuteSwitch;
using kit::foundation::Value;
namespace fs = std::filesystem;

class DesktopSettingsTest : public testing::Test {
 protected:
  // The popsheet folder does not exist at first; write() makes it, and otherwise the settings have
  // to when they save.
  fs::path file() const { return _dir.path() / "popsheet" / "desktop.json"; }
  void write(const std::string& text) {
    fs::create_directories(file().parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // settings object reads it.
    std::ofstream(file()) << text;
  }
  Value onDisk() const {
    std::ifstream in(file());
    std::stringstream ss;
    ss << in.rdbuf();
    return Value::parse(ss.str(), nullptr, false);
  }

  popsheet::test::VirtualTime _time;  // the delayed writes wait on the run loop
  kit::foundation::LogCapture _log;
  popsheet::test::TempDir _dir;
};

TEST_F(DesktopSettingsTest, LivesInTheConfigFolderApartFromThePreferences) {
  EXPECT_EQ(DesktopSettings::defaultFile(), kit::foundation::Paths::configDirectory() / "desktop.json");
}

TEST_F(DesktopSettingsTest, ReadsWhatWasSaved) {
  write(R"({"muted": true, "fullScreen": false})");
  DesktopSettings settings(file());
  EXPECT_TRUE(settings.muted());
  // An optional: a saved false is an answer and differs from nullopt, which means that nothing was
  // chosen.
  EXPECT_EQ(settings.fullScreen(), false);
  EXPECT_TRUE(_log.lines().empty());
}

TEST_F(DesktopSettingsTest, AMissingFileMeansTheDefaults) {
  DesktopSettings settings(file());
  EXPECT_FALSE(settings.muted());
  EXPECT_EQ(settings.fullScreen(), std::nullopt);
  EXPECT_TRUE(_log.lines().empty());
  EXPECT_FALSE(fs::exists(file())) << "nothing written until something changes";
}

// A bad file is logged once, set aside, and a good one replaces it at the next change: whether it
// does not parse, nests 100,000 deep, or is a FIFO that would block the launch.
TEST_F(DesktopSettingsTest, ACorruptFileIsIgnoredWithALogLine) {
  // Well-formed JSON that says muted, so the false expected below shows that the whole file is
  // rejected for its depth.
  const std::string deep = "{\"muted\": true, \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  // "[true]" does parse but is no object, and "FIFO" is only a mark for the branch below, never
  // written as text.
  for (std::string text : {std::string("{\"muted\": tr"), std::string("[true]"), std::string("\x01\x02"), deep,
                           std::string("FIFO")}) {
    // Removes what the round before saved or set aside.
    fs::remove_all(_dir.path() / "popsheet");
    if (text == "FIFO") {
      fs::create_directories(file().parent_path());
      // Opening a FIFO to read normally waits for a writer, and none ever comes here.
      ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
    } else {
      write(text);
    }
    _log.clear();
    {
      DesktopSettings settings(file());
      EXPECT_FALSE(settings.muted()) << text.substr(0, 20);
      // Has to stop the test on failure, since the next line indexes the first entry.
      ASSERT_EQ(_log.lines().size(), 1u) << text.substr(0, 20);
      EXPECT_NE(_log.lines()[0].find(file().string()), std::string::npos) << _log.lines()[0];
      settings.setMuted(true);
      EXPECT_TRUE(settings.synchronize());
    }
    // Exactly one key: nothing of the rejected text, such as "x", is carried over.
    EXPECT_EQ(onDisk(), Value::parse(R"({"muted": true})")) << text.substr(0, 20);
  }
}

TEST_F(DesktopSettingsTest, AValueOfTheWrongTypeCountsAsUnset) {
  write(R"({"muted": "yes", "fullScreen": 1})");
  DesktopSettings settings(file());
  EXPECT_FALSE(settings.muted());
  EXPECT_EQ(settings.fullScreen(), std::nullopt);
  EXPECT_EQ(_log.lines().size(), 2u) << "one line per bad value";
}

TEST_F(DesktopSettingsTest, KeepsKeysItDoesNotKnow) {
  write(R"({"zoom": 3})");
  {
    DesktopSettings settings(file());
    // Unknown keys must survive this save, so zoom is expected beside the new value.
    settings.setFullScreen(true);
  }  // written when it goes
  EXPECT_EQ(onDisk(), Value::parse(R"({"zoom": 3, "fullScreen": true})"));
}

TEST_F(DesktopSettingsTest, MIsRememberedForTheNextRun) {
  {
    DesktopSettings settings(file());
    MuteSwitch mute(settings, false);
    EXPECT_FALSE(mute.muted());
    // toggle() returns the new state, true for muted, and passes it to the settings for the next
    // block to read.
    EXPECT_TRUE(mute.toggle());
  }
  {
    DesktopSettings settings(file());
    MuteSwitch mute(settings, false);
    EXPECT_TRUE(mute.muted()) << "still muted at the next launch";
    EXPECT_FALSE(mute.toggle());
  }
  DesktopSettings settings(file());
  EXPECT_FALSE(MuteSwitch(settings, false).muted());
}

TEST_F(DesktopSettingsTest, MuteOnTheCommandLineSilencesOneRunOnly) {
  {
    DesktopSettings settings(file());
    MuteSwitch mute(settings, true);
    EXPECT_TRUE(mute.muted());
  }
  EXPECT_FALSE(fs::exists(file())) << "--mute leaves the remembered choice alone";
  {
    DesktopSettings settings(file());
    MuteSwitch mute(settings, true);
    // The run starts muted by the flag, so one toggle gives false. That is a real choice and is
    // saved, although it equals the default.
    EXPECT_FALSE(mute.toggle()) << "M still brings the sound back";
  }
  EXPECT_EQ(onDisk(), Value::parse(R"({"muted": false})"));
}

}  // namespace
