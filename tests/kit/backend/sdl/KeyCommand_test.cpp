/*
 * Checks how key presses reported by SDL become desktop commands or keys for the kit. Two helpers
 * translate SDL's key code and modifier bits and hand the result to the rules in kit::ui, so each
 * table row tests translation and rule together. The first table covers commands, which also
 * depend on whether a text field is in use; the second covers the key presses left for the kit.
 * Some presses appear in both tables with opposite answers: plain Backspace is a command and no
 * kit key, Escape the reverse.
 */
#include "kit/backend/sdl/KeyCommand.h"

#include <gtest/gtest.h>

namespace {

using kit::ui::KeyCommand;

// A press as SDL reports it, read by kit's rule.
KeyCommand keyCommand(SDL_Keycode key, SDL_Keymod modifiers, bool repeat, bool textField) {
  using namespace kit::backend::sdl;
  // The full name is needed to reach kit's rule, because this helper has the same name.
  return kit::ui::keyCommand(keyCap(key), keyModifiers(modifiers), repeat, textField);
}

// Takes no text field flag, unlike the helper above. An empty result means the press is not one of
// the kit's keys.
std::optional<kit::ui::KeyPress> keyPress(SDL_Keycode key, SDL_Keymod modifiers, bool repeat) {
  using namespace kit::backend::sdl;
  return kit::ui::keyPress(keyCap(key), keyModifiers(modifiers), repeat);
}

struct KeyCase {
  // Printed when a row fails, as the loop itself does not say which row it was.
  const char* what;
  SDL_Keycode key;
  // An int because joining two KMOD values with | gives an int in C++, which does not turn back
  // into SDL_Keymod without a cast.
  int modifiers;
  // True for the presses that the system generates while a key is held down.
  bool repeat;
  bool textField;
  KeyCommand command;
};

TEST(KeyCommand, MapsTheDesktopKeys) {
  // Three things decide a row. Held keys give None except for Backspace, which goes on deleting.
  // The text field changes the answer for M alone: SDLK_m without modifiers is ToggleMute when the
  // flag is false and None when it is true, while Return, F11 and Ctrl+Q act either way. Modifiers
  // must suit the command: Shift and Caps Lock leave M working but Ctrl and Super do not, Alt
  // turns Return into full screen, and Ctrl+Q stops quitting once Alt is added. Left and right
  // modifier keys both occur, since SDL has a separate bit for each.
  const KeyCase cases[] = {
      {"Return", SDLK_RETURN, KMOD_NONE, false, true, KeyCommand::Return},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, false, true, KeyCommand::Return},
      {"Return without a field still goes to the application", SDLK_RETURN, KMOD_NONE, false, false,
       KeyCommand::Return},
      {"held Return does not submit twice", SDLK_RETURN, KMOD_NONE, true, true, KeyCommand::None},
      {"Alt+Enter is full screen, not Return", SDLK_RETURN, KMOD_LALT, false, true, KeyCommand::ToggleFullScreen},
      {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_RALT, false, false, KeyCommand::ToggleFullScreen},
      {"Ctrl+Return is the desktop's", SDLK_RETURN, KMOD_LCTRL, false, true, KeyCommand::None},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, false, true, KeyCommand::Backspace},
      {"held Backspace keeps deleting", SDLK_BACKSPACE, KMOD_NONE, true, true, KeyCommand::Backspace},
      {"Shift+Backspace", SDLK_BACKSPACE, KMOD_LSHIFT, false, true, KeyCommand::Backspace},
      {"F11", SDLK_F11, KMOD_NONE, false, false, KeyCommand::ToggleFullScreen},
      {"F11 while typing", SDLK_F11, KMOD_NONE, false, true, KeyCommand::ToggleFullScreen},
      {"held F11 does not flicker", SDLK_F11, KMOD_NONE, true, false, KeyCommand::None},
      {"M mutes", SDLK_m, KMOD_NONE, false, false, KeyCommand::ToggleMute},
      {"Shift+M mutes", SDLK_m, KMOD_LSHIFT, false, false, KeyCommand::ToggleMute},
      {"Caps Lock M mutes", SDLK_m, KMOD_CAPS, false, false, KeyCommand::ToggleMute},
      {"M typed into a name does not mute", SDLK_m, KMOD_NONE, false, true, KeyCommand::None},
      {"held M does not flip back and forth", SDLK_m, KMOD_NONE, true, false, KeyCommand::None},
      {"Ctrl+M", SDLK_m, KMOD_LCTRL, false, false, KeyCommand::None},
      {"Super+M", SDLK_m, KMOD_LGUI, false, false, KeyCommand::None},
      {"another letter", SDLK_n, KMOD_NONE, false, false, KeyCommand::None},
      {"Escape", SDLK_ESCAPE, KMOD_NONE, false, false, KeyCommand::None},
      {"Ctrl+Q quits", SDLK_q, KMOD_LCTRL, false, false, KeyCommand::Quit},
      {"Ctrl+Q quits while typing", SDLK_q, KMOD_RCTRL, false, true, KeyCommand::Quit},
      {"held Ctrl+Q quits once", SDLK_q, KMOD_LCTRL, true, false, KeyCommand::None},
      {"Q alone is a letter", SDLK_q, KMOD_NONE, false, false, KeyCommand::None},
      {"Ctrl+Alt+Q is the desktop's", SDLK_q, KMOD_LCTRL | KMOD_LALT, false, false, KeyCommand::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyCommand(c.key, static_cast<SDL_Keymod>(c.modifiers), c.repeat, c.textField), c.command) << c.what;
  }
}

// The keys the kit knows, after the desktop's commands have had their pick.
TEST(KeyCommand, MapsTheKitsKeys) {
  using kit::ui::Key;
  using kit::ui::KeyPress;
  struct Case {
    const char* what;
    SDL_Keycode key;
    int modifiers;
    bool repeat;
    // nullopt where the kit must get nothing, either because the press belongs to the desktop or a
    // command, or because it is plain typed text.
    std::optional<KeyPress> press;
  };
  // In the expected presses the second value is set in the Shift rows and the third in the Ctrl
  // rows. Letters count only with Ctrl: A alone gives nullopt, Ctrl+A gives Key::A. Holding a key
  // repeats a movement such as Right, but not Space or Ctrl+V, which would pop or paste again.
  const Case cases[] = {
      {"Left", SDLK_LEFT, KMOD_NONE, false, KeyPress{Key::Left}},
      {"held Right keeps moving", SDLK_RIGHT, KMOD_NONE, true, KeyPress{Key::Right}},
      {"Shift+Home selects", SDLK_HOME, KMOD_LSHIFT, false, KeyPress{Key::Home, true}},
      {"Ctrl+Left by words", SDLK_LEFT, KMOD_RCTRL, false, KeyPress{Key::Left, false, true}},
      {"Space", SDLK_SPACE, KMOD_NONE, false, KeyPress{Key::Space}},
      {"held Space pops once", SDLK_SPACE, KMOD_NONE, true, std::nullopt},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, false, KeyPress{Key::Tab, true}},
      {"Alt+Tab is the desktop's", SDLK_TAB, KMOD_LALT, false, std::nullopt},
      {"Escape", SDLK_ESCAPE, KMOD_NONE, false, KeyPress{Key::Escape}},
      {"Delete", SDLK_DELETE, KMOD_NONE, false, KeyPress{Key::Delete}},
      {"Ctrl+Backspace", SDLK_BACKSPACE, KMOD_LCTRL, false, KeyPress{Key::Backspace, false, true}},
      {"plain Backspace is a command", SDLK_BACKSPACE, KMOD_NONE, false, std::nullopt},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, false, KeyPress{Key::A, false, true}},
      {"Ctrl+V", SDLK_v, KMOD_RCTRL, false, KeyPress{Key::V, false, true}},
      {"held Ctrl+V pastes once", SDLK_v, KMOD_RCTRL, true, std::nullopt},
      {"A alone is typed text", SDLK_a, KMOD_NONE, false, std::nullopt},
      {"Super+V is the desktop's", SDLK_v, KMOD_LGUI, false, std::nullopt},
      {"F1", SDLK_F1, KMOD_NONE, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Compares optionals, so a row passes when both are empty or both hold equal presses.
    EXPECT_EQ(keyPress(c.key, static_cast<SDL_Keymod>(c.modifiers), c.repeat), c.press) << c.what;
  }
}

}  // namespace
