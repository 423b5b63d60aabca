#pragma once
// What a key press means on the desktop: the text field's return and backspace, and the desktop's own
// conveniences (M mutes, F11 and Alt+Enter switch full screen, Ctrl+Q quits). Typed characters arrive
// separately, as text input, and are not commands. The other keys the kit knows (caret, focus and
// editing keys) are mapped by keyPress.

#include <SDL2/SDL_keycode.h>

#include <optional>

#include "kit/ui/Key.h"

namespace kit::backend::sdl {

enum class KeyCommand { None, Return, Backspace, ToggleMute, ToggleFullScreen, Quit };

// KEY and MODIFIERS as SDL reports a key press; REPEAT for presses the keyboard repeats while a key is
// held (only Backspace repeats); TEXTFIELDACTIVE while a text field is first responder, whose typing
// must not mute the game.
KeyCommand keyCommand(SDL_Keycode key, SDL_Keymod modifiers, bool repeat, bool textFieldActive);

// The kit's key for a press that keyCommand leaves alone: arrows, Home, End, Space, Tab, Escape,
// Delete, Ctrl+Backspace, and Ctrl+A, C, V, X. Presses with Alt or Super belong to the desktop; a
// held Space, Tab or Escape counts once.
std::optional<ui::KeyPress> keyPress(SDL_Keycode key, SDL_Keymod modifiers, bool repeat);

}  // namespace kit::backend::sdl
