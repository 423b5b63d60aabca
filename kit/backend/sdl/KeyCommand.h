#pragma once
// What a key press means on the desktop: the text field's return and backspace, and the desktop's own
// conveniences (M mutes, F11 and Alt+Enter switch full screen). Typed characters arrive separately,
// as text input, and are not commands.

#include <SDL2/SDL_keycode.h>

namespace kit::backend::sdl {

enum class KeyCommand { None, Return, Backspace, ToggleMute, ToggleFullScreen };

// KEY and MODIFIERS as SDL reports a key press; REPEAT for presses the keyboard repeats while a key is
// held (only Backspace repeats); TEXTFIELDACTIVE while a text field is first responder, whose typing
// must not mute the game.
KeyCommand keyCommand(SDL_Keycode key, SDL_Keymod modifiers, bool repeat, bool textFieldActive);

}  // namespace kit::backend::sdl
