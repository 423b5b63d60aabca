// The sound player on SDL's dummy audio device, which mixes in real time without a sound card.

#include "kit/backend/sdl/MixerSoundPlayer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTime.h"

namespace {

using kit::backend::sdl::MixerSoundPlayer;

// Sounds that ended (on the audio thread) or were stopped since the count was cleared: a sound that
// played is either still playing or counted here, so checks do not depend on how long sounds last.
std::atomic<int> gFinished{0};
void countFinished(int) { ++gFinished; }

class MixerSoundPlayerTest : public testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

  std::filesystem::path sound(const char* name) {
    auto path = kit::foundation::Bundle::mainBundle().pathForResource(name, "aif");
    EXPECT_TRUE(path) << name;
    return path.value_or("");
  }
};

TEST_F(MixerSoundPlayerTest, OverlappingSoundsAreNeverDropped) {
  MixerSoundPlayer player;
  ASSERT_TRUE(player.isAudible());
  ASSERT_TRUE(player.load(1, sound("pop1")));
  ASSERT_TRUE(player.load(2, sound("gunshot")));
  int obtained = 0;
  Uint16 format = 0;
  int channels = 0;
  ASSERT_EQ(Mix_QuerySpec(&obtained, &format, &channels), 1);
  EXPECT_EQ(obtained, MixerSoundPlayer::kFrequency);

  // A burst of pops, far more than the first channels: every one plays.
  gFinished = 0;
  Mix_ChannelFinished(countFinished);
  const int burst = 3 * MixerSoundPlayer::kInitialChannels;
  for (int i = 0; i < burst; ++i) player.play(i % 2 ? 1 : 2);
  EXPECT_EQ(Mix_Playing(-1) + gFinished, burst);

  player.setMuted(true);
  EXPECT_EQ(Mix_Playing(-1), 0) << "muting stops what plays";
  gFinished = 0;
  player.play(1);
  EXPECT_EQ(Mix_Playing(-1) + gFinished, 0) << "and nothing plays while muted";
  player.setMuted(false);
  player.play(1);
  EXPECT_EQ(Mix_Playing(-1) + gFinished, 1);

  player.unload(1);
  EXPECT_EQ(Mix_Playing(-1), 0) << "an unloaded sound stops";
  gFinished = 0;
  player.play(1);
  EXPECT_EQ(Mix_Playing(-1) + gFinished, 0);
  Mix_ChannelFinished(nullptr);
}

TEST_F(MixerSoundPlayerTest, AFileItCannotDecodeIsRefusedWithALogLine) {
  popsheet::test::TempDir dir;
  auto bad = dir.path() / "bad.aif";
  std::ofstream(bad) << "FORM....AIFFnothing useful";
  kit::foundation::LogCapture log;
  MixerSoundPlayer player;
  ASSERT_TRUE(player.isAudible());
  EXPECT_FALSE(player.load(1, bad));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(bad.string()), std::string::npos);
}

TEST_F(MixerSoundPlayerTest, WithoutAnAudioDeviceTheGameStaysSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  kit::foundation::LogCapture log;
  MixerSoundPlayer player;
  EXPECT_FALSE(player.isAudible());
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(player.load(1, sound("pop1"))) << "sounds still register";
  player.play(1);
  player.unload(1);
}

TEST_F(MixerSoundPlayerTest, VibrationGoesToTheHandler) {
  MixerSoundPlayer player;
  int shakes = 0;
  player.setVibrationHandler([&] { ++shakes; });
  player.vibrate();
  EXPECT_EQ(shakes, 1);
}

}  // namespace

namespace {

// The device closes once nothing has sounded for a while and the next sound opens it again, so an
// idle game has no audio thread waking; no sound is lost on the way.
TEST_F(MixerSoundPlayerTest, TheDeviceClosesWhenIdleAndTheNextSoundOpensItAgain) {
  popsheet::test::VirtualTime time;
  MixerSoundPlayer player;
  ASSERT_TRUE(player.isAudible());
  ASSERT_TRUE(player.load(1, sound("pop1")));
  time.advance(MixerSoundPlayer::kIdleSeconds / 2);
  player.play(1);
  Mix_HaltChannel(-1);  // as if it had ended
  time.advance(MixerSoundPlayer::kIdleSeconds * 0.9);
  EXPECT_TRUE(player.isDeviceOpen()) << "the idle wait starts again with each sound";
  time.advance(MixerSoundPlayer::kIdleSeconds * 0.2);
  EXPECT_FALSE(player.isDeviceOpen());

  gFinished = 0;
  Mix_ChannelFinished(countFinished);
  player.play(1);
  EXPECT_TRUE(player.isDeviceOpen());
  EXPECT_EQ(Mix_Playing(-1) + gFinished, 1) << "the sound that woke the device plays";
  for (int i = 0; i < 2 * MixerSoundPlayer::kInitialChannels; ++i) player.play(1);
  EXPECT_EQ(Mix_Playing(-1) + gFinished, 1 + 2 * MixerSoundPlayer::kInitialChannels) << "channels are made again";
  Mix_ChannelFinished(nullptr);
  // Muted, the device still closes when idle.
  player.setMuted(true);
  time.advance(MixerSoundPlayer::kIdleSeconds * 1.1);
  EXPECT_FALSE(player.isDeviceOpen());
}

}  // namespace
