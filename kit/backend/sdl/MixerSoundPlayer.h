#pragma once
// The game's system sounds through SDL_mixer: 44.1 kHz, an audio buffer of 512 sample frames (about
// 12 ms, so a pop follows the touch at once), each file decoded into memory when it is registered.
// Overlapping sounds each get a mixing channel of their own; when all are busy more are made, so a
// quick run of pops is never cut short or dropped.
//
// Without an audio device (none, or it cannot be opened) the player logs one line and stays silent:
// sounds still register and play as far as the game can tell. Muted, nothing plays.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "kit/audio/SystemSound.h"

struct Mix_Chunk;

namespace kit::backend::sdl {

class MixerSoundPlayer final : public audio::SoundPlayer {
 public:
  static constexpr int kFrequency = 44100;
  static constexpr int kBufferFrames = 512;
  static constexpr int kInitialChannels = 16;
  static constexpr int kMaximumChannels = 256;

  // Starts SDL's audio and opens the device.
  MixerSoundPlayer();
  // Stops every sound, frees them and closes the device.
  ~MixerSoundPlayer() override;
  MixerSoundPlayer(const MixerSoundPlayer&) = delete;
  MixerSoundPlayer& operator=(const MixerSoundPlayer&) = delete;

  bool isAudible() const { return _open; }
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

  bool _open = false;
  bool _muted = false;
  int _channels = 0;
  std::map<audio::SystemSoundID, Chunk> _chunks;  // a null chunk: registered while silent
  std::function<void()> _vibrationHandler;
};

}  // namespace kit::backend::sdl
