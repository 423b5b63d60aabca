/*
 * Translates SDL key codes and modifier bits into the kit's own key types, using nothing but the
 * arguments.
 */
#include "kit/backend/sdl/KeyCommand.h"

namespace kit::backend::sdl {

ui::KeyCap keyCap(SDL_Keycode key) {
  using ui::KeyCap;
  switch (key) {
    case SDLK_LEFT: return KeyCap::Left;
    case SDLK_RIGHT: return KeyCap::Right;
    case SDLK_UP: return KeyCap::Up;
    case SDLK_DOWN: return KeyCap::Down;
    case SDLK_HOME: return KeyCap::Home;
    case SDLK_END: return KeyCap::End;
    case SDLK_SPACE: return KeyCap::Space;
    case SDLK_TAB: return KeyCap::Tab;
    case SDLK_ESCAPE: return KeyCap::Escape;
    // The main Return key, its second code and the keypad's Enter act as one key.
    case SDLK_RETURN: case SDLK_RETURN2: case SDLK_KP_ENTER: return KeyCap::Return;
    case SDLK_BACKSPACE: return KeyCap::Backspace;
    case SDLK_DELETE: return KeyCap::Delete;
    case SDLK_F11: return KeyCap::F11;
    case SDLK_a: return KeyCap::A;
    case SDLK_c: return KeyCap::C;
    case SDLK_m: return KeyCap::M;
    case SDLK_q: return KeyCap::Q;
    case SDLK_v: return KeyCap::V;
    case SDLK_x: return KeyCap::X;
    // Keys without a cap of their own all become Other.
    default: return KeyCap::Other;
  }
}

ui::KeyModifiers keyModifiers(SDL_Keymod modifiers) {
  // Each mask covers the left and right key, so either one sets the flag. The values are
  // positional: shift, control, alt, GUI.
  return {(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0, (modifiers & KMOD_ALT) != 0,
          (modifiers & KMOD_GUI) != 0};
}

}  // namespace kit::backend::sdl
