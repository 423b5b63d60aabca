/*
 * Sorts a key press into a command of the game or a key of the kit, by two switches that share no
 * state. Where keyCommand handles a cap, keyPress gives nothing for it, save Backspace, which the
 * two divide by Ctrl: without it the press is a command, with it a KeyPress.
 */
#include "kit/ui/KeyCommand.h"

namespace kit::ui {

KeyCommand keyCommand(KeyCap cap, KeyModifiers modifiers, bool repeat, bool textFieldActive) {
  // Shift is left out, so Shift+Return and Shift+Backspace work as the plain keys do.
  bool shortcut = modifiers.control || modifiers.alt || modifiers.super;
  switch (cap) {
    case KeyCap::Backspace:
      return shortcut ? KeyCommand::None : KeyCommand::Backspace;
    case KeyCap::Return:
      if (repeat) return KeyCommand::None;
      // Alt is tested before shortcut, which it also sets; the other way round Alt+Return would
      // give None.
      if (modifiers.alt) return KeyCommand::ToggleFullScreen;
      return shortcut ? KeyCommand::None : KeyCommand::Return;
    case KeyCap::F11:
      return repeat ? KeyCommand::None : KeyCommand::ToggleFullScreen;
    case KeyCap::Q:
      // Ctrl+Q quits, also while a name is being typed.
      if (repeat || !modifiers.control || modifiers.alt || modifiers.super) return KeyCommand::None;
      return KeyCommand::Quit;
    case KeyCap::M:
      // Shift (or Caps Lock) still mutes; Ctrl+M and the like belong to the system.
      if (repeat || shortcut || textFieldActive) return KeyCommand::None;
      return KeyCommand::ToggleMute;
    default:
      return KeyCommand::None;
  }
}

std::optional<KeyPress> keyPress(KeyCap cap, KeyModifiers modifiers, bool repeat) {
  if (modifiers.alt || modifiers.super) return std::nullopt;
  KeyPress press;
  press.shift = modifiers.shift;
  press.control = modifiers.control;
  bool once = false;  // keys that must not repeat while held
  switch (cap) {
    case KeyCap::Left: press.key = Key::Left; break;
    case KeyCap::Right: press.key = Key::Right; break;
    case KeyCap::Up: press.key = Key::Up; break;
    case KeyCap::Down: press.key = Key::Down; break;
    case KeyCap::Home: press.key = Key::Home; break;
    case KeyCap::End: press.key = Key::End; break;
    case KeyCap::Delete: press.key = Key::Delete; break;
    case KeyCap::Space: press.key = Key::Space, once = true; break;
    case KeyCap::Tab: press.key = Key::Tab, once = true; break;
    case KeyCap::Escape: press.key = Key::Escape, once = true; break;
    case KeyCap::Backspace:
      // Plain Backspace is a command of its own (keyCommand).
      if (!press.control) return std::nullopt;
      press.key = Key::Backspace;
      break;
    case KeyCap::A: case KeyCap::C: case KeyCap::V: case KeyCap::X:
      // A bare letter is left to text input.
      if (!press.control) return std::nullopt;
      press.key = cap == KeyCap::A ? Key::A : cap == KeyCap::C ? Key::C : cap == KeyCap::V ? Key::V : Key::X;
      once = true;
      break;
    default:
      return std::nullopt;
  }
  // A held arrow, Home, End, Delete or Ctrl+Backspace passes at each repeat; a held Tab passes on
  // its first press alone.
  if (once && repeat) return std::nullopt;
  return press;
}

}  // namespace kit::ui
