/*
 * Plays sounds by id through SDL_mixer and holds the audio device open only around use. _open
 * records that the constructor got a device at all, while _deviceOpen follows the idle closing and
 * reopening. Both load and play go through openDevice, then keepAwake, which notes the time and
 * makes sure a timer is pending. That timer runs closeIfIdle, which either closes the device or
 * waits again. Decoded chunks outlive a closed device because it reopens in the format read back
 * at the start.
 */
#include "kit/backend/sdl/MixerSoundPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"

namespace kit::backend::sdl {

void MixerSoundPlayer::ChunkDeleter::operator()(Mix_Chunk* chunk) const {
  // SDL_mixer stops the channels that still play it first.
  Mix_FreeChunk(chunk);
}

MixerSoundPlayer::MixerSoundPlayer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    foundation::log(std::string("No sound: audio is not available (") + SDL_GetError() + ")");
    return;
  }
  // The buffer must stay small, so only rate and channel count may differ from what is asked.
  if (Mix_OpenAudioDevice(kFrequency, AUDIO_S16SYS, 2, kBufferFrames, nullptr,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    foundation::log(std::string("No sound: the audio device could not be opened (") + Mix_GetError() + ")");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  _open = true;
  _deviceOpen = true;
  Mix_QuerySpec(&_frequency, &_format, &_outputChannels);
  _channels = Mix_AllocateChannels(kInitialChannels);
  keepAwake();
}

MixerSoundPlayer::~MixerSoundPlayer() {
  // The timer's callback captures this, so it must not fire after destruction.
  if (_idleTimer) _idleTimer->invalidate();
  if (!_open) return;
  if (_deviceOpen) Mix_HaltChannel(-1);
  // Cleared by hand because the member's own destructor would run only after SDL's audio has quit.
  _chunks.clear();
  if (_deviceOpen) Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerSoundPlayer::openDevice() {
  if (_deviceOpen) return true;
  // Exactly the format the sounds were decoded for.
  if (Mix_OpenAudioDevice(_frequency, _format, _outputChannels, kBufferFrames, nullptr, 0) != 0) {
    if (!_reopenFailureLogged) {
      foundation::log(std::string("No sound: the audio device could not be opened again (") + Mix_GetError() + ")");
      _reopenFailureLogged = true;
    }
    return false;
  }
  _deviceOpen = true;
  // Closing the device loses its mixing channels, so the count reached so far is asked for again.
  _channels = Mix_AllocateChannels(_channels > 0 ? _channels : kInitialChannels);
  return true;
}

void MixerSoundPlayer::closeDevice() {
  if (!_deviceOpen) return;
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  _deviceOpen = false;
}

void MixerSoundPlayer::keepAwake() {
  _lastActivity = foundation::Clock::current().now();
  // A pending timer is left alone; closeIfIdle works out the remaining wait from _lastActivity.
  if (_idleTimer && _idleTimer->isValid()) return;
  _idleTimer = foundation::RunLoop::main().performSelector([this] { closeIfIdle(); }, kIdleSeconds);
}

void MixerSoundPlayer::closeIfIdle() {
  _idleTimer.reset();
  if (!_deviceOpen) return;
  double now = foundation::Clock::current().now();
  if (Mix_Playing(-1) > 0) _lastActivity = now;  // still sounding: idle starts when it ends
  double idle = now - _lastActivity;
  // With sounds asked for at 10.0 and 11.5, the check at 12.0 finds 0.5 s idle and waits 1.5 s
  // more. The tiny tolerance keeps rounding from causing another, near-zero wait.
  if (idle + 1e-9 >= kIdleSeconds) {
    closeDevice();
    return;
  }
  _idleTimer = foundation::RunLoop::main().performSelector([this] { closeIfIdle(); }, kIdleSeconds - idle);
}

void MixerSoundPlayer::setMuted(bool muted) {
  _muted = muted;
  if (muted && _deviceOpen) Mix_HaltChannel(-1);
}

bool MixerSoundPlayer::load(audio::SystemSoundID id, const std::filesystem::path& file) {
  if (!_open) {
    // The null entry lets loading succeed without audio; play skips it.
    _chunks[id] = nullptr;
    return true;
  }
  // Decoding converts to the device's format, which needs the device.
  if (!openDevice()) return false;
  keepAwake();
  Chunk chunk(Mix_LoadWAV(file.c_str()));
  if (!chunk) {
    foundation::log("Could not load the sound " + file.string() + " (" + Mix_GetError() + ")");
    return false;
  }
  _chunks[id] = std::move(chunk);
  return true;
}

void MixerSoundPlayer::play(audio::SystemSoundID id) {
  if (_muted || !_open) return;
  auto it = _chunks.find(id);
  if (it == _chunks.end() || !it->second) return;
  if (!openDevice()) return;
  keepAwake();
  if (Mix_PlayChannel(-1, it->second.get(), 0) >= 0) return;
  // Every channel is busy: make more rather than drop the sound.
  if (_channels >= kMaximumChannels) return;
  // Doubling goes 16, 32, 64, 128, 256; with all 256 busy the sound is dropped.
  _channels = Mix_AllocateChannels(std::min(_channels * 2, kMaximumChannels));
  Mix_PlayChannel(-1, it->second.get(), 0);
}

void MixerSoundPlayer::unload(audio::SystemSoundID id) { _chunks.erase(id); }

void MixerSoundPlayer::vibrate() {
  if (_vibrationHandler) _vibrationHandler();
}

}  // namespace kit::backend::sdl
