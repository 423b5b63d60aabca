#pragma once
// A key press that means something to the kit, apart from typed text (which arrives as text):
// caret and focus movement, editing, pressing, leaving. A backend maps its keyboard to these; the
// replay script names them ("left", "shift+tab", "ctrl+a").

#include <optional>
#include <string>
#include <string_view>

namespace kit::ui {

enum class Key {
  Left, Right, Up, Down, Home, End,
  Space, Tab, Escape, Return, Backspace, Delete,
  // Letters matter only with Ctrl (Ctrl+A selects all, Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste).
  A, C, V, X,
};

struct KeyPress {
  Key key = Key::Escape;
  bool shift = false;
  bool control = false;
  bool operator==(const KeyPress&) const = default;
};

// "left", "shift+tab", "ctrl+backspace": modifiers ("shift+", "ctrl+") in any order before one key
// name (left right up down home end space tab escape return backspace delete, or a letter a c v x).
// Nothing for anything else.
std::optional<KeyPress> keyPressNamed(std::string_view name);
// The name keyPressNamed reads, modifiers first ("ctrl+shift+left").
std::string nameOfKeyPress(KeyPress press);

}  // namespace kit::ui
