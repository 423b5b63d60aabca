/*
 * Sizes the X window directly when no window manager is there to do it. The work is compiled in
 * only with X11 support; otherwise the function is empty. It first rules out other video drivers
 * and a running window manager, then picks the target rectangle and sends it to the X server.
 */
#include "kit/backend/sdl/BareX11.h"

#include <SDL.h>

#if defined(POPSHEET_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#define POPSHEET_BARE_X11 1
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace kit::backend::sdl {

#ifdef POPSHEET_BARE_X11
namespace {

// A window manager that follows the desktop conventions names its check window on the root window.
bool windowManagerRuns(Display* display) {
  // True asks for an existing atom only: None means no client has ever named it on this server.
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &count, &after, &data);
  // Success is also returned when the property is absent, hence the count.
  bool found = status == Success && data != nullptr && count == 1;
  if (data) XFree(data);
  return found;
}

}  // namespace
#endif

void matchBareX11Window(SDL_Window* window, const graphics::Rect& windowed) {
#ifdef POPSHEET_BARE_X11
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before the query.
  SDL_VERSION(&info.version);
  if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  if (windowManagerRuns(info.info.x11.display)) return;
  int x = 0, y = 0, width = 0, height = 0;
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
    x = bounds.x, y = bounds.y, width = bounds.w, height = bounds.h;
  } else {
    if (windowed.isEmpty()) return;
    x = static_cast<int>(windowed.origin.x), y = static_cast<int>(windowed.origin.y);
    width = static_cast<int>(windowed.size.width), height = static_cast<int>(windowed.size.height);
    // SDL is told first, then the X window is set to the same rectangle.
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, x, y);
  }
  if (width <= 0 || height <= 0) return;
  XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  // Xlib queues requests; the flush sends this one now.
  XFlush(info.info.x11.display);
#else
  (void)window;
  (void)windowed;
#endif
}

}  // namespace kit::backend::sdl
