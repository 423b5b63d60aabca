#pragma once
// An X display with no window manager (a bare X server, as in kiosks and tests): nobody answers a
// window's request to go full screen, so SDL believes the window covers the display while the X
// window keeps its old size and shows a corner of the picture; nor does anyone give it back its
// size when it leaves full screen. There the backend moves and sizes the X window itself.

#include "kit/graphics/Geometry.h"

struct SDL_Window;

namespace kit::backend::sdl {

// When WINDOW is an X11 window and no window manager runs: in full screen, the X window covers its
// display; in a window, it takes WINDOWED (position and size in window units), and SDL is told so.
// Does nothing elsewhere (a window manager, Wayland, other video drivers).
void matchBareX11Window(SDL_Window* window, const graphics::Rect& windowed);

}  // namespace kit::backend::sdl
