/*
 * Flips the mute and hands each new state to the settings.
 */
#include "kit/backend/sdl/MuteSwitch.h"

namespace kit::backend::sdl {

bool MuteSwitch::toggle() {
  _muted = !_muted;
  _settings.setMuted(_muted);
  return _muted;
}

}  // namespace kit::backend::sdl
