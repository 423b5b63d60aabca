#include "kit/backend/sdl/KeyCommand.h"

#include <gtest/gtest.h>

namespace {

using kit::backend::sdl::KeyCommand;
using kit::backend::sdl::keyCommand;

struct KeyCase {
  const char* what;
  SDL_Keycode key;
  int modifiers;
  bool repeat;
  bool textField;
  KeyCommand command;
};

TEST(KeyCommand, MapsTheDesktopKeys) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyCommand(c.key, static_cast<SDL_Keymod>(c.modifiers), c.repeat, c.textField), c.command) << c.what;
  }
}

}  // namespace
