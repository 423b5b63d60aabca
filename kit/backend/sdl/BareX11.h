#pragma once
// An X display with no window manager (a bare X server, as in kiosks and tests): nobody answers a
// window's request to go full screen, so SDL believes the window covers the display while the X
// window keeps its old size and shows a corner of the picture. There the backend moves and sizes
// the X window itself to what SDL believes.

struct SDL_Window;

namespace kit::backend::sdl {

// When WINDOW is an X11 window and no window manager runs, gives the X window SDL's idea of its
// position and size. Does nothing elsewhere (a window manager, Wayland, other video drivers).
void matchBareX11Window(SDL_Window* window);

}  // namespace kit::backend::sdl
