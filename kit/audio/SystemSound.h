#pragma once
// System sounds: short effects registered from files and played by identifier without waiting, and
// the vibration alert. A backend installs the player that makes them audible; without one, sounds
// are registered and counted but silent.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kit::audio {

using SystemSoundID = std::uint32_t;
constexpr SystemSoundID kSystemSoundIDVibrate = 4095;

// Status codes of createSystemSoundID.
constexpr int kSoundStatusOK = 0;
constexpr int kSoundStatusFileNotFound = -43;
constexpr int kSoundStatusUnsupportedFile = -1;

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Prepares the file (a plain AIFF with 8- or 16-bit samples). Returns false when it cannot be played.
  virtual bool load(SystemSoundID id, const std::filesystem::path& file) = 0;
  virtual void play(SystemSoundID id) = 0;
  virtual void unload(SystemSoundID id) = 0;
  virtual void vibrate() = 0;
};

void setSoundPlayer(SoundPlayer* player);  // not owned; nullptr: silent
SoundPlayer* soundPlayer();

// Registers FILE; on success writes a new identifier to *OUTID and returns kSoundStatusOK. On failure
// *OUTID is left as it was.
int createSystemSoundID(const std::filesystem::path& file, SystemSoundID* outID);
// Plays the sound and returns at once. An identifier that names no registered sound does nothing.
void playSystemSound(SystemSoundID id);
// The alert sound; kSystemSoundIDVibrate vibrates.
void playAlertSound(SystemSoundID id);
void disposeSystemSoundID(SystemSoundID id);

// The base name ("pop2") of a registered sound, empty when none.
std::string registeredSoundName(SystemSoundID id);
std::size_t registeredSoundCount();

// Whether FILE is an AIFF the players accept: FORM/AIFF (not AIFF-C) with COMM and SSND chunks,
// 8- or 16-bit samples, 1 or 2 channels. Fills the format when asked.
struct AiffInfo {
  int channels = 0;
  int bitsPerSample = 0;
  double sampleRate = 0;
  std::uint32_t frames = 0;
  std::size_t dataOffset = 0;  // of the first sample in the file
};
bool readAiffInfo(const std::filesystem::path& file, AiffInfo* info = nullptr);

}  // namespace kit::audio
