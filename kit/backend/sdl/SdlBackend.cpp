#include "kit/backend/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <ctime>

#include "kit/audio/SystemSound.h"
#include "kit/backend/sdl/BareX11.h"
#include "kit/backend/sdl/KeyCommand.h"
#include "kit/backend/sdl/MixerSoundPlayer.h"
#include "kit/backend/sdl/Shake.h"
#include "kit/backend/sdl/WindowLayout.h"
#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Preferences.h"
#include "kit/foundation/Round.h"
#include "kit/foundation/Trace.h"
#include "kit/graphics/CairoCanvas.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/Application.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

namespace kit::backend::sdl {

using foundation::RunLoop;
using graphics::Point;
using graphics::Size;

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;
constexpr std::size_t kKeptRounds = 20;
// Events handled in one go before timers and frames get their turn again.
constexpr int kEventBatch = 256;

double now() { return foundation::Clock::current().now(); }

std::string localTimeText(double t) {
  std::time_t whole = static_cast<std::time_t>(std::floor(t));
  std::tm tm{};
  localtime_r(&whole, &tm);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &tm);
  return text;
}

// SDL's text input carries what was typed in one piece: a key's character, or an input method's
// committed word, which is one edit of the field like a paste.
void insertCharacters(const char* utf8) { ui::Application::sharedApplication().insertText(std::string(utf8)); }

// An input method draws the text being composed and its candidates itself; the field gets the commit.
void setTextInputHints() {
  SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
}

// SDL falls back to its offscreen driver when no display answers, and the game would then run unseen
// for ever. Without a display, or when SDL found none, the window cannot open: one line says so.
// A driver named in SDL_VIDEODRIVER is taken as asked for, offscreen included.
bool noDisplayBeforeStart() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 && *x11) || (wayland && *wayland)) return false;
  foundation::log("No display: neither DISPLAY nor WAYLAND_DISPLAY is set (popsheet --headless plays without one)");
  return true;
}

bool noDisplayAfterStart() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && *asked) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy" && !name.empty()) return false;
  const char* x11 = std::getenv("DISPLAY");
  foundation::log(std::string("No display: could not open the display ") + (x11 && *x11 ? x11 : "") +
                  " (popsheet --headless plays without one)");
  return true;
}

}  // namespace

void SdlBackend::WindowDeleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
void SdlBackend::RendererDeleter::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void SdlBackend::TextureDeleter::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
void SdlBackend::SurfaceDeleter::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }

int run(const Options& options, std::function<void()> didFinishLaunching, std::function<void()> willTerminate) {
  SdlBackend backend(options);
  if (!backend.open()) return 1;
  if (didFinishLaunching) RunLoop::main().dispatch(foundation::Clock::current().reading(), didFinishLaunching);
  RunLoop::main().run();
  if (willTerminate) willTerminate();
  // Quitting writes what the game changed moments ago, rather than at a timer that will not come.
  foundation::Preferences::standardUserDefaults().synchronize();
  return 0;
}

SdlBackend::SdlBackend(Options options)
    : _options(options), _mute(_settings, options.mute) {}

SdlBackend::~SdlBackend() { close(); }

graphics::Size SdlBackend::screenSize() const { return ui::Screen::bounds().size; }

// The game's own icon from the bundle, for the title bar and the task switcher; none if it is missing.
void SdlBackend::setWindowIcon() {
  auto path = foundation::Bundle::mainBundle().resourcePath() / "icons/hicolor/128x128/apps" /
              (foundation::applicationIdentity().desktopID + ".png");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  auto icon = graphics::Image::imageWithContentsOfFile(path);
  if (!icon) return;
  graphics::CairoCanvas canvas(icon->pixelWidth(), icon->pixelHeight(), 1);
  canvas.drawImageAtPoint(icon.get(), {0, 0});
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(canvas.pixelData()), icon->pixelWidth(), icon->pixelHeight(), 32, canvas.stride(),
      SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(_window.get(), surface);
  SDL_FreeSurface(surface);
}

bool SdlBackend::open() {
  setTextInputHints();
  const auto& identity = foundation::applicationIdentity();
  SDL_SetHint(SDL_HINT_APP_NAME, identity.displayName.c_str());
  // SDL reads the window class from the environment; a value already there wins. Docks and task bars
  // match it to the desktop entry and its icon.
  setenv("SDL_VIDEO_X11_WMCLASS", identity.windowClass.c_str(), 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", identity.windowClass.c_str(), 0);
  // A game of short rounds: the screen saver may come, and a desktop compositor keeps running.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");  // the click that focuses the window pops too
  if (noDisplayBeforeStart()) return false;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    foundation::log(std::string("Could not start the display: ") + SDL_GetError());
    SDL_Quit();
    return false;
  }
  _sdlStarted = true;
  if (noDisplayAfterStart()) {
    close();
    return false;
  }
  _wakeEventType = SDL_RegisterEvents(1);
  // SDL stamps its events in milliseconds since it started; this maps them onto the game's clock.
  _ticksOrigin = foundation::Clock::current().reading() - SDL_GetTicks() / 1000.0;

  ui::Screen::setHeight(_options.tall ? 568 : 480);
  Size screen = screenSize();
  // The drivers that draw nowhere (tests) have no display to fit: their windows keep the size asked.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  graphics::Rect usable;
  if (SDL_Rect r{}; driver != "dummy" && driver != "offscreen" && SDL_GetDisplayUsableBounds(0, &r) == 0) {
    usable = graphics::Rect(r.x, r.y, r.w, r.h);
  }
  double windowScale = 0;
  if (_options.scale >= 1) {
    windowScale = std::min(_options.scale, 3.0);
  } else {
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) != 0) dpi = 0;
    windowScale = defaultScale(dpi, usable.size, screen);
  }
  graphics::Rect frame = windowFrame(windowScale, usable, screen);
  if (!usable.isEmpty()) _windowedFrame = frame;

  bool fullScreen = _options.fullscreen.value_or(_settings.fullScreen().value_or(false));
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  bool placed = !usable.isEmpty();
  int x = placed ? static_cast<int>(frame.origin.x) : SDL_WINDOWPOS_CENTERED;
  int y = placed ? static_cast<int>(frame.origin.y) : SDL_WINDOWPOS_CENTERED;
  _window.reset(SDL_CreateWindow(foundation::applicationIdentity().displayName.c_str(), x, y, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height),
                                 flags));
  if (!_window) {
    foundation::log(std::string("Could not open the window: ") + SDL_GetError());
    close();
    return false;
  }
  setWindowIcon();
  if (!choosePresentPath()) {
    foundation::log(std::string("Could not draw in the window: ") + SDL_GetError());
    close();
    return false;
  }
  // After the surface or the renderer, which may have made the window again for its kind of drawing.
  SDL_SetWindowMinimumSize(_window.get(), static_cast<int>(screen.width), static_cast<int>(screen.height));
  matchBareX11Window(_window.get(), _windowedFrame);
  // Typing goes to SDL only while a text field wants it (SDL starts with it on).
  SDL_StopTextInput();

  _sound = std::make_unique<MixerSoundPlayer>();
  _sound->setMuted(_mute.muted());
  _sound->setVibrationHandler([this] { shake(); });

  ui::Application::sharedApplication().setBackend(this);
  RunLoop::main().setWaiter(this);
  audio::setSoundPlayer(_sound.get());
  // The records of the newest rounds stay beside the crash reports, for a bug report to carry.
  foundation::setRoundEdition("desktop");
  foundation::setRoundArchive(foundation::folderArchive(foundation::Paths::stateDirectory() / "rounds", kKeptRounds));
  _installed = true;
  return true;
}

// The window's own surface is the cheapest way to the screen that SDL offers: it backs it with
// shared memory on X11 and with a texture where it knows the GPU to be fast, and takes partial
// updates. A renderer (with the texture scaled onto the window) is for a window without one.
bool SdlBackend::choosePresentPath() {
  // Left to itself, SDL on X11 backs the window's surface with an OpenGL texture whenever it can
  // make an OpenGL context, and on a machine without a GPU driver that is Mesa's software rasteriser:
  // sixteen threads, a shader compiler in memory and a frame's work done twice. A 2D picture that
  // changes in small rectangles costs least as shared memory the X server copies from, with or
  // without a GPU, so the surface is asked for without acceleration; SDL_FRAMEBUFFER_ACCELERATION=1
  // in the environment still wins over this.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(_window.get())) {
    _useRenderer = false;
    foundation::log("Drawing through the window's surface");
    return fitCanvas();
  }
  std::string why = SDL_GetError();
  _useRenderer = true;
  _renderer.reset(SDL_CreateRenderer(_window.get(), -1, 0));
  if (!_renderer) _renderer.reset(SDL_CreateRenderer(_window.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!_renderer) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(_renderer.get(), &info);
  foundation::log(std::string("Drawing through the ") + (info.name ? info.name : "unknown") +
                  " renderer (the window has no surface: " + why + ")");
  return fitCanvas();
}

// The picture is drawn at the size it is shown: the letterboxed viewport in the window's own pixels
// (more than the window's units on a high-density display). A new size makes a new canvas (and
// texture) and sets the screen's scale, so the backing stores are drawn again at it and images pick
// their file by it. A window of no area (minimised) keeps the picture it had.
bool SdlBackend::fitCanvas() {
  int width = 0, height = 0;
  if (_useRenderer) {
    if (SDL_GetRendererOutputSize(_renderer.get(), &width, &height) != 0) return _canvas != nullptr;
  } else {
    SDL_Surface* surface = SDL_GetWindowSurface(_window.get());
    if (!surface) return false;
    width = surface->w;
    height = surface->h;
  }
  Size screen = screenSize();
  Letterbox box(Size{double(width), double(height)}, screen);
  Size pixels = box.viewport().size;
  if (pixels.width < 1 || pixels.height < 1) return _canvas != nullptr;
  _viewport = box.viewport();
  if (_canvas && pixels == _picturePixels) return true;
  _picturePixels = pixels;
  _scale = pixels.width / screen.width;
  graphics::setScreenScale(_scale);
  int w = static_cast<int>(pixels.width), h = static_cast<int>(pixels.height);
  _canvas = std::make_unique<graphics::CairoCanvas>(w, h, _scale);
  if (_useRenderer) {
    if (!makeTexture()) return false;
  } else {
    _canvasSurface.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(_canvas->pixelData()), w, h, 32,
                                                            _canvas->stride(), SDL_PIXELFORMAT_ARGB8888));
    if (!_canvasSurface) return false;
    SDL_SetSurfaceBlendMode(_canvasSurface.get(), SDL_BLENDMODE_NONE);
  }
  _compositor.invalidate();
  _forceComposition = true;
  _needsPresent = true;
  return true;
}

bool SdlBackend::makeTexture() {
  _texture.reset(SDL_CreateTexture(_renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   static_cast<int>(_picturePixels.width), static_cast<int>(_picturePixels.height)));
  if (!_texture) return false;
  SDL_SetTextureBlendMode(_texture.get(), SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(_texture.get(), SDL_ScaleModeLinear);
  _forceComposition = true;
  return true;
}

void SdlBackend::close() {
  if (_installed) {
    _installed = false;
    foundation::setRoundArchive({});
    audio::setSoundPlayer(nullptr);
    RunLoop::main().setWaiter(nullptr);
    auto& app = ui::Application::sharedApplication();
    app.cancelAllTouches();
    if (app.backend() == this) app.setBackend(nullptr);
  }
  _settings.synchronize();
  _sound.reset();
  _canvasSurface.reset();
  _canvas.reset();
  _texture.reset();
  _renderer.reset();
  _window.reset();
  if (_sdlStarted) {
    _sdlStarted = false;
    SDL_Quit();
  }
}

bool SdlBackend::openURL(const std::string& url) {
  // SDL hands the URL to the desktop's opener as one argument; no shell sees it.
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  foundation::log(std::string("Could not open a web page: ") + SDL_GetError());
  return false;
}

void SdlBackend::networkActivityIndicatorChanged(bool) { _statusBarChanged = true; }

void SdlBackend::textInputChanged(bool active) {
  if (!_sdlStarted) return;
  if (active) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

std::string SdlBackend::clipboardText() {
  if (!_sdlStarted || !SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  if (!text) return {};
  std::string out(text);
  SDL_free(text);
  return out;
}

void SdlBackend::setClipboardText(const std::string& text) {
  if (_sdlStarted) SDL_SetClipboardText(text.c_str());
}

void SdlBackend::wake() {
  // One wake-up event in the queue is enough however many tasks are posted.
  if (_wakePending.exchange(true)) return;
  SDL_Event event{};
  event.type = _wakeEventType;
  if (SDL_PushEvent(&event) != 1) _wakePending = false;
}

// ---- Waiting, frames ----

bool SdlBackend::wantsComposition(double t) {
  // An animation that steps at a lower rate than the screen's (a badge's fade) wants its next step.
  bool changed = ui::Compositor::nextFrameDate() <= t + 0.0005;
  return changed || _forceComposition || _statusBarChanged || localTimeText(t) != _shownTime;
}

void SdlBackend::waitUntil(double date) {
  double t = now();
  // A minimised window draws nothing; it is drawn afresh when it comes back.
  bool shown = (SDL_GetWindowFlags(_window.get()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
  bool compose = shown && wantsComposition(t);
  if (shown && (compose || _shaking || _needsPresent) && t >= _nextFrameDate - 0.0005) {
    // A frame belongs to the moment it is drawn: what fell due by then comes first.
    RunLoop::main().dispatchFrame(t, [&] { drawFrame(t, wantsComposition(t)); });
    _nextFrameDate = t < _nextFrameDate + kFrameInterval ? _nextFrameDate + kFrameInterval : t + kFrameInterval;
    t = now();
    compose = wantsComposition(t);
  }
  // The status bar's clock changes on the minute.
  double deadline = std::min(date, (std::floor(t / 60.0) + 1.0) * 60.0);
  if (shown && (compose || _shaking || _needsPresent)) deadline = std::min(deadline, _nextFrameDate);
  if (shown && !compose) deadline = std::min(deadline, ui::Compositor::nextFrameDate());
  double ms = std::ceil((deadline - t) * 1000.0);
  int timeout = ms <= 0 ? 0 : ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);

  SDL_Event event;
  if (!SDL_WaitEventTimeout(&event, timeout)) return;
  dispatch(event);
  for (int i = 1; i < kEventBatch && SDL_PollEvent(&event); ++i) dispatch(event);
}

void SdlBackend::drawFrame(double t, bool compose) {
  std::vector<ui::PixelRect> damage;
  if (!fitCanvas()) return;
  if (compose || _forceComposition) {
    ui::StatusBar bar;
    bar.time = localTimeText(t);
    bar.networkActivity = ui::Application::sharedApplication().isNetworkActivityIndicatorVisible();
    bar.muted = _mute.muted();
    if (_forceComposition) _compositor.invalidate();
    damage = _compositor.composeFrame(ui::Window::keyWindow(), *_canvas, _canvas->pixelWidth(),
                                      _canvas->pixelHeight(), _scale, bar);
    ui::Compositor::frameDrawn();
    _shownTime = bar.time;
    _statusBarChanged = false;
    _forceComposition = false;
  }
  present(t, damage);
}

void SdlBackend::present(double t, const std::vector<ui::PixelRect>& damage) {
  if (_useRenderer) {
    presentWithRenderer(t, damage);
  } else {
    presentToSurface(t, damage);
  }
}

void SdlBackend::presentToSurface(double t, const std::vector<ui::PixelRect>& damage) {
  SDL_Surface* window = SDL_GetWindowSurface(_window.get());
  if (!window || !_canvasSurface) return;
  _canvas->pixelData();  // finishes Cairo's drawing
  int x = static_cast<int>(_viewport.origin.x), y = static_cast<int>(_viewport.origin.y);
  bool whole = _needsPresent;
  if (_shaking) {
    Point offset = shakeOffset(t - _shakeStart);
    x += static_cast<int>(std::round(offset.x * _scale));
    y += static_cast<int>(std::round(offset.y * _scale));
    if (t - _shakeStart >= kShakeDuration) _shaking = false;  // this frame shows it at rest
    whole = true;
  }
  _needsPresent = false;
  if (whole) {
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
    SDL_Rect to{x, y, 0, 0};
    SDL_BlitSurface(_canvasSurface.get(), nullptr, window, &to);
    SDL_UpdateWindowSurface(_window.get());
    return;
  }
  if (damage.empty()) return;
  std::vector<SDL_Rect> rects;
  rects.reserve(damage.size());
  for (const auto& r : damage) {
    SDL_Rect from{r.x, r.y, r.width, r.height};
    SDL_Rect to{x + r.x, y + r.y, 0, 0};
    SDL_BlitSurface(_canvasSurface.get(), &from, window, &to);
    rects.push_back(SDL_Rect{x + r.x, y + r.y, r.width, r.height});
  }
  SDL_UpdateWindowSurfaceRects(_window.get(), rects.data(), static_cast<int>(rects.size()));
}

void SdlBackend::presentWithRenderer(double t, const std::vector<ui::PixelRect>& damage) {
  if (!_needsPresent && !_shaking && damage.empty()) return;
  const std::uint8_t* pixels = _canvas->pixelData();
  for (const auto& r : damage) {
    SDL_Rect rect{r.x, r.y, r.width, r.height};
    SDL_UpdateTexture(_texture.get(), &rect,
                      pixels + static_cast<std::ptrdiff_t>(r.y) * _canvas->stride() + static_cast<std::ptrdiff_t>(r.x) * 4,
                      _canvas->stride());
  }
  _needsPresent = false;
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(_renderer.get(), &width, &height) != 0) return;
  Letterbox box(Size{double(width), double(height)}, screenSize());
  graphics::Rect view = box.viewport();
  if (_shaking) {
    Point offset = shakeOffset(t - _shakeStart);
    view = view.offset(std::round(offset.x * box.scale()), std::round(offset.y * box.scale()));
    if (t - _shakeStart >= kShakeDuration) _shaking = false;  // this frame shows it at rest
  }
  SDL_SetRenderDrawColor(_renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(_renderer.get());
  SDL_Rect dest{static_cast<int>(view.origin.x), static_cast<int>(view.origin.y), static_cast<int>(view.size.width),
                static_cast<int>(view.size.height)};
  SDL_RenderCopy(_renderer.get(), _texture.get(), nullptr, &dest);
  SDL_RenderPresent(_renderer.get());
}

void SdlBackend::shake() {
  _shakeStart = now();
  _shaking = true;
}

// ---- Input ----

Letterbox SdlBackend::inputLetterbox() const {
  int width = 0, height = 0;
  SDL_GetWindowSize(_window.get(), &width, &height);
  return Letterbox(Size{double(width), double(height)}, screenSize());
}

void SdlBackend::dispatch(const SDL_Event& event) {
  // Every event is handled at its own time stamp, in order with the timers (RunLoop::dispatch).
  RunLoop::main().dispatch(_ticksOrigin + event.common.timestamp / 1000.0, [&] { handle(event); });
}

void SdlBackend::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      RunLoop::main().quit();
      break;
    case SDL_WINDOWEVENT:
      windowEvent(event);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      mouseEvent(event);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      fingerEvent(event);
      break;
    case SDL_KEYDOWN:
      keyEvent(event);
      break;
    case SDL_TEXTINPUT:
      insertCharacters(event.text.text);
      break;
    case SDL_TEXTEDITING:
      // An input method's composition, shown in the field until it commits (SDL_TEXTINPUT).
      ui::Application::sharedApplication().setMarkedText(event.edit.text);
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (!makeTexture()) foundation::log(std::string("Could not draw in the window: ") + SDL_GetError());
      _needsPresent = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      _needsPresent = true;
      break;
    default:
      if (event.type == _wakeEventType) _wakePending = false;
      break;
  }
}

void SdlBackend::mouseEvent(const SDL_Event& event) {
  auto& app = ui::Application::sharedApplication();
  // A touch screen's taps come as fingers; SDL's mouse copies of them would pop twice.
  if (event.type == SDL_MOUSEMOTION) {
    if (event.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) return;
    app.touchMoved(0, inputLetterbox().toScreen({double(event.motion.x), double(event.motion.y)}));
    return;
  }
  if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return;
  Letterbox box = inputLetterbox();
  Point window{double(event.button.x), double(event.button.y)};
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    if (!box.contains(window)) return;  // on a black bar
    _mouseDown = true;
    app.touchDown(0, box.toScreen(window));
  } else if (_mouseDown) {
    _mouseDown = false;
    app.touchUp(0, box.toScreen(window));
  }
}

void SdlBackend::fingerEvent(const SDL_Event& event) {
  const SDL_TouchFingerEvent& finger = event.tfinger;
  // A touchpad moves the pointer; its fingers are not touches on the picture.
  SDL_TouchDeviceType type = SDL_GetTouchDeviceType(finger.touchId);
  if (type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(_window.get(), &width, &height);
  Letterbox box(Size{double(width), double(height)}, screenSize());
  // Finger positions are fractions of the window.
  Point window{double(finger.x) * width, double(finger.y) * height};
  auto& app = ui::Application::sharedApplication();
  switch (event.type) {
    case SDL_FINGERDOWN:
      if (_fingers.find(finger.fingerId) || !box.contains(window)) return;
      app.touchDown(*_fingers.begin(finger.fingerId), box.toScreen(window));
      break;
    case SDL_FINGERMOTION:
      if (auto identifier = _fingers.find(finger.fingerId)) app.touchMoved(*identifier, box.toScreen(window));
      break;
    case SDL_FINGERUP:
      if (auto identifier = _fingers.end(finger.fingerId)) app.touchUp(*identifier, box.toScreen(window));
      break;
  }
}

void SdlBackend::keyEvent(const SDL_Event& event) {
  bool textField = ui::TextField::firstResponder() != nullptr;
  ui::KeyCap cap = keyCap(event.key.keysym.sym);
  ui::KeyModifiers modifiers = keyModifiers(static_cast<SDL_Keymod>(event.key.keysym.mod));
  bool repeat = event.key.repeat != 0;
  switch (ui::keyCommand(cap, modifiers, repeat, textField)) {
    case ui::KeyCommand::Return: keyPressed({ui::Key::Return}); break;
    case ui::KeyCommand::Backspace: keyPressed({ui::Key::Backspace, modifiers.shift}); break;
    case ui::KeyCommand::ToggleMute: toggleMute(); break;
    case ui::KeyCommand::ToggleFullScreen: toggleFullScreen(); break;
    case ui::KeyCommand::Quit: RunLoop::main().quit(); break;
    case ui::KeyCommand::None:
      if (auto press = ui::keyPress(cap, modifiers, repeat)) keyPressed(*press);
      break;
  }
}

void SdlBackend::keyPressed(ui::KeyPress press) {
  if (ui::Application::sharedApplication().keyDown(press)) return;
  bool fullScreen = (SDL_GetWindowFlags(_window.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  if (press.key == ui::Key::Escape && !press.shift && !press.control && fullScreen) toggleFullScreen();
}

void SdlBackend::windowEvent(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      RunLoop::main().quit();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // A press that began here may never see its release.
      cancelTouches();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The window's surface (or the renderer's output) is made anew at the new size.
      if (!fitCanvas()) foundation::log(std::string("Could not draw in the window: ") + SDL_GetError());
      _forceComposition = true;
      _needsPresent = true;
      break;
    case SDL_WINDOWEVENT_SHOWN:
      matchBareX11Window(_window.get(), _windowedFrame);
      _needsPresent = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      _needsPresent = true;
      break;
    default:
      break;
  }
}

void SdlBackend::cancelTouches() {
  if (!_mouseDown && _fingers.empty()) return;
  _mouseDown = false;
  _fingers.clear();
  ui::Application::sharedApplication().cancelAllTouches();
}

// ---- The desktop's conveniences ----

void SdlBackend::toggleMute() {
  _sound->setMuted(_mute.toggle());
  _statusBarChanged = true;
}

void SdlBackend::rememberWindowedFrame() {
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(_window.get(), &x, &y);
  SDL_GetWindowSize(_window.get(), &width, &height);
  if (width > 0 && height > 0) _windowedFrame = graphics::Rect(x, y, width, height);
}

void SdlBackend::toggleFullScreen() {
  bool fullScreen = (SDL_GetWindowFlags(_window.get()) & SDL_WINDOW_FULLSCREEN) == 0;
  if (fullScreen) rememberWindowedFrame();
  if (SDL_SetWindowFullscreen(_window.get(), fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    foundation::log(std::string("Could not switch full screen: ") + SDL_GetError());
    return;
  }
  matchBareX11Window(_window.get(), _windowedFrame);
  _settings.setFullScreen(fullScreen);
  _needsPresent = true;
  foundation::trace("window", fullScreen ? "full screen" : "windowed");
}

}  // namespace kit::backend::sdl
