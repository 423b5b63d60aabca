/*
 * Turns key names into presses and back through one table, so a name written for a listed key is
 * read back as the same press.
 */
#include "kit/ui/Key.h"

#include <array>
#include <utility>

namespace kit::ui {
namespace {

// A Key without a row here cannot be named by a script and is written as "?".
constexpr std::array<std::pair<Key, std::string_view>, 16> kNames{{
    {Key::Left, "left"},     {Key::Right, "right"},   {Key::Up, "up"},
    {Key::Down, "down"},     {Key::Home, "home"},     {Key::End, "end"},
    {Key::Space, "space"},   {Key::Tab, "tab"},       {Key::Escape, "escape"},
    {Key::Return, "return"}, {Key::Backspace, "backspace"}, {Key::Delete, "delete"},
    {Key::A, "a"},           {Key::C, "c"},           {Key::V, "v"},
    {Key::X, "x"},
}};

}  // namespace

std::optional<KeyPress> keyPressNamed(std::string_view name) {
  KeyPress press;
  for (;;) {
    // Each modifier is taken once: in "shift+shift+tab" the second stays in the name, which then
    // matches no key.
    if (name.starts_with("shift+") && !press.shift) {
      press.shift = true;
      name.remove_prefix(6);
    } else if (name.starts_with("ctrl+") && !press.control) {
      press.control = true;
      name.remove_prefix(5);
    } else {
      break;
    }
  }
  for (auto& [key, keyName] : kNames) {
    if (keyName == name) {
      press.key = key;
      return press;
    }
  }
  return std::nullopt;
}

std::string nameOfKeyPress(KeyPress press) {
  std::string out;
  if (press.control) out += "ctrl+";
  if (press.shift) out += "shift+";
  for (auto& [key, keyName] : kNames) {
    if (key == press.key) return out + std::string(keyName);
  }
  return out + "?";
}

}  // namespace kit::ui
