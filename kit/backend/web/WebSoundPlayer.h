#pragma once
// System sounds in the browser: each AIFF file is decoded here (kit reads the format; 8- or 16-bit
// big-endian samples, one or two channels) into the page's Web Audio buffers, and every play starts a
// source of its own, so overlapping pops are never dropped. Browsers start audio only after the
// player's first touch or key: a sound asked for before it (the launch's gunshot) is not heard, and
// the first touch unlocks the rest. Vibration is navigator.vibrate where the browser has it, else a
// short shake of the screen. Main thread only.

#include <filesystem>

#include "kit/audio/SystemSound.h"

namespace kit::backend::web {

class WebSoundPlayer final : public audio::SoundPlayer {
 public:
  bool load(audio::SystemSoundID id, const std::filesystem::path& file) override;
  void play(audio::SystemSoundID id) override;
  void unload(audio::SystemSoundID id) override;
  void vibrate() override;
};

}  // namespace kit::backend::web
