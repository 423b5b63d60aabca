#pragma once
// The desktop's keyboard as kit's KeyCaps (kit/ui/KeyCommand.h says what each press means).

#include <SDL2/SDL_keycode.h>

#include "kit/ui/KeyCommand.h"

namespace kit::backend::sdl {

// SDL's key code as the key's cap (Other for the keys the game has no use for).
ui::KeyCap keyCap(SDL_Keycode key);
ui::KeyModifiers keyModifiers(SDL_Keymod modifiers);

}  // namespace kit::backend::sdl
