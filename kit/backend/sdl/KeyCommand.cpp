#include "kit/backend/sdl/KeyCommand.h"

namespace kit::backend::sdl {

KeyCommand keyCommand(SDL_Keycode key, SDL_Keymod modifiers, bool repeat, bool textFieldActive) {
  bool alt = (modifiers & KMOD_ALT) != 0;
  bool shortcut = (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
  switch (key) {
    case SDLK_BACKSPACE:
      return shortcut ? KeyCommand::None : KeyCommand::Backspace;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      if (repeat) return KeyCommand::None;
      if (alt) return KeyCommand::ToggleFullScreen;
      return shortcut ? KeyCommand::None : KeyCommand::Return;
    case SDLK_F11:
      return repeat ? KeyCommand::None : KeyCommand::ToggleFullScreen;
    case SDLK_m:
      // Shift (or Caps Lock) still mutes; Ctrl+M and the like belong to the desktop.
      if (repeat || shortcut || textFieldActive) return KeyCommand::None;
      return KeyCommand::ToggleMute;
    default:
      return KeyCommand::None;
  }
}

}  // namespace kit::backend::sdl
