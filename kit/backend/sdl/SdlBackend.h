#pragma once
// The desktop backend: the game in an SDL window.
//
// The window shows the 320-point screen (480 points tall, 568 with `tall`, the status bar included)
// at a scale of 1 to 3 pixels per point (inside the display's usable area, at least 1), black bars
// around it when the window's shape differs. The picture is drawn at the window's real pixel density
// (full screen on a 1920 x 1200 display draws at 2.5), never stretched.
// The mouse is touch 0; the fingers of a touch screen are touches 1 and up (the mouse events that
// SDL makes up from them are dropped, so a tap pops once). Typed text (an input method's commit as
// one edit) and the editing keys go to the first responder, the arrows, Tab, Space and Return to the
// focus ring (Application::keyDown); M mutes and unmutes, F11 and Alt+Enter switch full screen,
// Escape leaves it, Ctrl+Q and closing the window quit. Sound goes through SDL_mixer; the vibration alert shakes the picture.
//
// While it runs the backend is the application's Backend, the main run loop's Waiter and the sound
// player. The loop sleeps in SDL's event wait until the next timer, event, or, only while the
// picture changes, the next frame at 60 Hz: an idle game uses next to no CPU.
//
// The picture is kept in a canvas of the window's viewport (the window's pixels less the black
// bars), composed from damage only, and put on screen through the window's own surface, updating
// just the damaged rectangles; SDL backs that surface with whatever it finds cheapest (shared memory
// on X11, a texture where it knows the GPU to be fast). Only when the window has no surface is a
// renderer used, with the damaged rectangles uploaded to its texture. The choice is logged once.
//
// Main thread only, but for RunLoop::post() (which wakes the loop through wake()).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Backend.h"
#include "kit/ui/TouchNumbers.h"
#include "kit/backend/sdl/DesktopSettings.h"
#include "kit/backend/sdl/MuteSwitch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Key.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace kit::graphics {
class CairoCanvas;
class Letterbox;
}

namespace kit::backend::sdl {

using graphics::Letterbox;
class MixerSoundPlayer;

struct Options {
  double scale = 0;                 // pixels per point of the new window, 1 to 3; 0 follows the display
  bool tall = false;                // a 320 x 568 screen instead of 320 x 480
  std::optional<bool> fullscreen;   // start in full screen or in a window; unset: as last time
  bool mute = false;                // no sound for this run (what M chose stays remembered)
};

// Opens the window, installs the backend, calls DIDFINISHLAUNCHING (where the game makes its window
// and starts), runs the main run loop until it quits (the window closed, or RunLoop::main().quit()),
// calls WILLTERMINATE (where the game may tear itself down while sound and window still exist), then
// closes everything in order. Returns the process's exit status: 0, or 1 when no window could be
// opened (logged).
int run(const Options& options, std::function<void()> didFinishLaunching,
        std::function<void()> willTerminate = {});

class SdlBackend final : public ui::Backend, public foundation::RunLoop::Waiter {
 public:
  // Reads the desktop settings; touches nothing of SDL yet.
  explicit SdlBackend(Options options);
  // Uninstalls itself and closes what open() made: sound, picture, window, SDL.
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Starts SDL, sets the screen's size and scale, opens the window and the sound, and installs the
  // backend. Returns false (logged) when there is no window.
  bool open();

  // Pixels per point of the picture as the window shows it now (any real number: full screen on a
  // 1200-pixel display is 2.5).
  double scale() const { return _scale; }
  bool muted() const { return _mute.muted(); }

  // Backend.
  bool openURL(const std::string& url) override;
  void networkActivityIndicatorChanged(bool visible) override;
  void textInputChanged(bool active) override;
  std::string clipboardText() override;
  void setClipboardText(const std::string& text) override;

  // RunLoop::Waiter.
  void waitUntil(double date) override;
  void wake() override;

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* window) const;
  };
  struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const;
  };
  struct TextureDeleter {
    void operator()(SDL_Texture* texture) const;
  };

  struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const;
  };

  void close();
  void setWindowIcon();
  bool choosePresentPath();
  bool makeTexture();
  // The canvas the picture is composed in, the size it is shown at: the letterboxed viewport in the
  // window's pixels. False when there is none.
  bool fitCanvas();
  graphics::Size screenSize() const;
  Letterbox inputLetterbox() const;

  // Hands EVENT to the run loop at its time stamp, which runs handle() at that logical time.
  void dispatch(const SDL_Event& event);
  void handle(const SDL_Event& event);
  void mouseEvent(const SDL_Event& event);
  void fingerEvent(const SDL_Event& event);
  void keyEvent(const SDL_Event& event);
  // A key the kit knows, to the application; Escape that nothing takes leaves full screen.
  void keyPressed(ui::KeyPress press);
  void windowEvent(const SDL_Event& event);
  void cancelTouches();

  // Whether the picture must be composed again (something changed, or the status bar did).
  bool wantsComposition(double now);
  void drawFrame(double now, bool compose);
  void present(double now, const std::vector<ui::PixelRect>& damage);
  void presentToSurface(double now, const std::vector<ui::PixelRect>& damage);
  void presentWithRenderer(double now, const std::vector<ui::PixelRect>& damage);

  void toggleMute();
  void toggleFullScreen();
  void rememberWindowedFrame();
  void shake();

  Options _options;
  DesktopSettings _settings;
  MuteSwitch _mute;
  double _scale = 1;
  graphics::Size _picturePixels;  // the canvas's and the texture's size
  graphics::Rect _windowedFrame;  // where the window goes when it is not full screen

  bool _sdlStarted = false;
  bool _installed = false;
  std::unique_ptr<SDL_Window, WindowDeleter> _window;
  std::unique_ptr<SDL_Renderer, RendererDeleter> _renderer;
  std::unique_ptr<SDL_Texture, TextureDeleter> _texture;
  std::unique_ptr<graphics::CairoCanvas> _canvas;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> _canvasSurface;  // SDL's view of the canvas's pixels
  graphics::Rect _viewport;                                     // the canvas's place in the window
  bool _useRenderer = false;
  ui::Compositor _compositor;
  std::unique_ptr<MixerSoundPlayer> _sound;

  std::uint32_t _wakeEventType = 0;
  double _ticksOrigin = 0;  // the clock's date at SDL's tick 0
  std::atomic<bool> _wakePending{false};

  double _nextFrameDate = 0;   // frames at 60 Hz, on a schedule while they follow each other
  std::string _shownTime;      // the status bar's time in the last composed picture
  bool _statusBarChanged = true;
  bool _needsPresent = true;   // the window lost its picture (exposed, resized, full screen)
  bool _forceComposition = true;
  double _shakeStart = 0;
  bool _shaking = false;

  bool _mouseDown = false;
  ui::TouchNumbers _fingers;  // SDL finger → touch identifier (1 and up)
};

}  // namespace kit::backend::sdl
