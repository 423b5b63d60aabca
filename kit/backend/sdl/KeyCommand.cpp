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
    case SDLK_q:
      // Ctrl+Q quits, also while a name is being typed.
      if (repeat || (modifiers & KMOD_CTRL) == 0 || (modifiers & (KMOD_ALT | KMOD_GUI)) != 0) return KeyCommand::None;
      return KeyCommand::Quit;
    case SDLK_m:
      // Shift (or Caps Lock) still mutes; Ctrl+M and the like belong to the desktop.
      if (repeat || shortcut || textFieldActive) return KeyCommand::None;
      return KeyCommand::ToggleMute;
    default:
      return KeyCommand::None;
  }
}

std::optional<ui::KeyPress> keyPress(SDL_Keycode key, SDL_Keymod modifiers, bool repeat) {
  if ((modifiers & (KMOD_ALT | KMOD_GUI)) != 0) return std::nullopt;
  ui::KeyPress press;
  press.shift = (modifiers & KMOD_SHIFT) != 0;
  press.control = (modifiers & KMOD_CTRL) != 0;
  bool once = false;  // keys that must not repeat while held
  switch (key) {
    case SDLK_LEFT: press.key = ui::Key::Left; break;
    case SDLK_RIGHT: press.key = ui::Key::Right; break;
    case SDLK_UP: press.key = ui::Key::Up; break;
    case SDLK_DOWN: press.key = ui::Key::Down; break;
    case SDLK_HOME: press.key = ui::Key::Home; break;
    case SDLK_END: press.key = ui::Key::End; break;
    case SDLK_DELETE: press.key = ui::Key::Delete; break;
    case SDLK_SPACE: press.key = ui::Key::Space, once = true; break;
    case SDLK_TAB: press.key = ui::Key::Tab, once = true; break;
    case SDLK_ESCAPE: press.key = ui::Key::Escape, once = true; break;
    case SDLK_BACKSPACE:
      // Plain Backspace is a command of its own (keyCommand).
      if (!press.control) return std::nullopt;
      press.key = ui::Key::Backspace;
      break;
    case SDLK_a: case SDLK_c: case SDLK_v: case SDLK_x:
      if (!press.control) return std::nullopt;
      press.key = key == SDLK_a ? ui::Key::A : key == SDLK_c ? ui::Key::C : key == SDLK_v ? ui::Key::V : ui::Key::X;
      once = true;
      break;
    default:
      return std::nullopt;
  }
  if (once && repeat) return std::nullopt;
  return press;
}

}  // namespace kit::backend::sdl
