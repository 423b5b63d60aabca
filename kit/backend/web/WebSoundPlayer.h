#pragma once
// System sounds in the browser: each AIFF file is decoded here (kit reads the format; 8- or 16-bit
// big-endian samples, one or two channels) into the page's Web Audio buffers, and every play starts a
// source of its own, so overlapping pops are never dropped. Browsers start audio only after the
// player's first touch or key, unless they allow sound at once (an installed app): the launch's
// gunshot is heard where sound is allowed at launch, and is not played late where it is not; the
// first touch's pop waits for the audio that touch starts (js/audio.js). A sound asked for while the
// game's clock stands still (before the first frame, or while the page is hidden) belongs to that
// moment of the game and starts when the clock goes on (so a page opened hidden plays its launch's
// gunshot when it is first seen, with the round's start). Vibration is
// navigator.vibrate on a touch screen whose browser has it, else a short shake of the screen. Main
// thread only.
//
// A sound the page fetches once the game shows (js/loader.js) has only its header in the bundle at
// first: it is registered (a play before it is in is silent) and loaded when the page has written
// the whole file in its place (fileArrived).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit/audio/SystemSound.h"

namespace kit::backend::web {

class WebSoundPlayer final : public audio::SoundPlayer {
 public:
  bool load(audio::SystemSoundID id, const std::filesystem::path& file) override;
  void play(audio::SystemSoundID id) override;
  void unload(audio::SystemSoundID id) override;
  void vibrate() override;

  // The bundle's file NAME (its file name) is whole now: a sound registered from it loads.
  void fileArrived(const std::string& name);

  // M mutes and unmutes (for the page's life): a muted player starts no sound.
  bool muted() const { return _muted; }
  void setMuted(bool muted) { _muted = muted; }

  // Whether the game's clock stands still; when it goes on, the sounds asked for meanwhile start.
  void setHeld(bool held);

 private:
  bool _muted = false;
  bool _held = false;
  std::vector<audio::SystemSoundID> _waiting;  // each sound once
  std::map<std::string, std::pair<audio::SystemSoundID, std::filesystem::path>> _comingFiles;  // by file name
};

}  // namespace kit::backend::web
