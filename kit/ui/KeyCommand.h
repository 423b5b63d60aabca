#pragma once
// What a key press means to the game, on every edition: the text field's return and backspace, the
// desktop's conveniences (M mutes, F11 and Alt+Enter switch full screen, Ctrl+Q quits), and the kit's
// keys (caret, focus and editing keys: KeyPress). A backend names its keys as KeyCaps and leaves the
// rest to these two functions. Typed characters arrive separately, as text input, and are not
// commands.

#include <optional>

#include "kit/ui/Key.h"

namespace kit::ui {

// A key as its cap names it, whatever the keyboard's layout or the platform's codes.
enum class KeyCap {
  Other,
  Left, Right, Up, Down, Home, End,
  Space, Tab, Escape, Return, Backspace, Delete, F11,
  A, C, M, Q, V, X,
};

struct KeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;  // the system's key (Windows, Command)
};

enum class KeyCommand { None, Return, Backspace, ToggleMute, ToggleFullScreen, Quit };

// CAP and MODIFIERS as a press; REPEAT for presses the keyboard repeats while a key is held (only
// Backspace repeats); TEXTFIELDACTIVE while a text field is first responder, whose typing must not
// mute the game.
KeyCommand keyCommand(KeyCap cap, KeyModifiers modifiers, bool repeat, bool textFieldActive);

// The kit's key for a press that keyCommand leaves alone: arrows, Home, End, Space, Tab, Escape,
// Delete, Ctrl+Backspace, and Ctrl+A, C, V, X. Presses with Alt or Super belong to the system; a
// held Space, Tab or Escape counts once.
std::optional<KeyPress> keyPress(KeyCap cap, KeyModifiers modifiers, bool repeat);

}  // namespace kit::ui
