#pragma once
// The game's system sounds through SDL_mixer: 44.1 kHz, an audio buffer of 512 sample frames (about
// 12 ms, so a pop follows the touch at once), each file decoded into memory when it is registered.
// Overlapping sounds each get a mixing channel of their own; when all are busy more are made, so a
// quick run of pops is never cut short or dropped.
//
// Without an audio device (none, or it cannot be opened) the player logs one line and stays silent:
// sounds still register and play as far as the game can tell. Muted, nothing plays.
//
// An open device keeps SDL's audio thread waking for every buffer, sound or not, so the device is
// closed once nothing has played for kIdleSeconds and opened again, in the same format (the decoded
// sounds fit it as they are), by the next sound: an idle game costs nothing but the wait. Opening
// takes less than one buffer on the drivers we know; the sound starts with the device's first one.
// The idle check is a timer on the main run loop. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "kit/audio/SystemSound.h"

struct Mix_Chunk;

namespace kit::foundation {
class Timer;
}

namespace kit::backend::sdl {

class MixerSoundPlayer final : public audio::SoundPlayer {
 public:
  static constexpr int kFrequency = 44100;
  static constexpr int kBufferFrames = 512;
  static constexpr int kInitialChannels = 16;
  static constexpr int kMaximumChannels = 256;
  static constexpr double kIdleSeconds = 2.0;

  // Starts SDL's audio and opens the device.
  MixerSoundPlayer();
  // Stops every sound, frees them and closes the device.
  ~MixerSoundPlayer() override;
  MixerSoundPlayer(const MixerSoundPlayer&) = delete;
  MixerSoundPlayer& operator=(const MixerSoundPlayer&) = delete;

  bool isAudible() const { return _open; }
  // Whether the device is open now (it closes while idle).
  bool isDeviceOpen() const { return _deviceOpen; }
  bool muted() const { return _muted; }
  // Muting also stops what is playing.
  void setMuted(bool muted);
  // What vibrate() does (the backend shakes the picture).
  void setVibrationHandler(std::function<void()> handler) { _vibrationHandler = std::move(handler); }

  bool load(audio::SystemSoundID id, const std::filesystem::path& file) override;
  void play(audio::SystemSoundID id) override;
  void unload(audio::SystemSoundID id) override;
  void vibrate() override;

 private:
  struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const;
  };
  using Chunk = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

  bool openDevice();
  void closeDevice();
  // Sounds were asked for just now: the device stays open for kIdleSeconds after they end.
  void keepAwake();
  void closeIfIdle();

  bool _open = false;
  bool _deviceOpen = false;
  bool _reopenFailureLogged = false;
  int _frequency = kFrequency;
  std::uint16_t _format = 0;
  int _outputChannels = 2;
  double _lastActivity = 0;
  std::shared_ptr<foundation::Timer> _idleTimer;
  bool _muted = false;
  int _channels = 0;
  std::map<audio::SystemSoundID, Chunk> _chunks;  // a null chunk: registered while silent
  std::function<void()> _vibrationHandler;
};

}  // namespace kit::backend::sdl
