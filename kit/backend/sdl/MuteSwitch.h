#pragma once
// The player's mute on the desktop. M flips it and the choice is remembered in the desktop settings
// for the next runs; --mute silences one run without touching what is remembered (M still works
// during that run, and what it chooses is remembered).

#include "kit/backend/sdl/DesktopSettings.h"

namespace kit::backend::sdl {

class MuteSwitch {
 public:
  // SETTINGS must outlive the switch.
  MuteSwitch(DesktopSettings& settings, bool mutedForRun)
      : _settings(settings), _muted(mutedForRun || settings.muted()) {}

  bool muted() const { return _muted; }
  // Returns the new state.
  bool toggle();

 private:
  DesktopSettings& _settings;
  bool _muted;
};

}  // namespace kit::backend::sdl
