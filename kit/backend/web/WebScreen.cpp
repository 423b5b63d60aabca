#include "kit/backend/web/WebScreen.h"

#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/backend/web/WebBackend.h"
#include "kit/backend/web/WebBitmap.h"
#include "kit/backend/web/WebBoundary.h"
#include "kit/backend/web/WebImports.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Trace.h"
#include "kit/graphics/Letterbox.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/Application.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TouchNumbers.h"
#include "kit/ui/Window.h"

namespace kit::backend::web {
namespace {

WebScreen* gScreen = nullptr;
constexpr double kFrameSlack = 0.008;  // seconds: half a 60 Hz frame
ui::TouchNumbers gFingers;  // the page's pointer ids of fingers and pens

void handleTouch(int phase, int pointer, int mouse, double pageX, double pageY);

// The page's pointer events (see WebImports.h): the mouse is touch 0, each finger numbered by kit.
// Each is handled at its own time stamp, in order with the timers (RunLoop::dispatch).
void pageTouch(int phase, int pointer, int mouse, double pageX, double pageY, double timeStamp) {
  WebBackend::handleFromPage("a touch", [&] {
    auto* backend = WebBackend::current();
    double stamp = backend ? backend->clock().dateOfPageTime(timeStamp) : foundation::Clock::current().reading();
    foundation::RunLoop::main().dispatch(stamp, [&] { handleTouch(phase, pointer, mouse, pageX, pageY); });
  });
}

void handleTouch(int phase, int pointer, int mouse, double pageX, double pageY) {
  auto& app = ui::Application::sharedApplication();
  graphics::Point point = gScreen ? gScreen->screenPoint({pageX, pageY}) : graphics::Point{pageX, pageY};
  std::optional<int> identifier;
  switch (phase) {
    case 0:
      identifier = mouse ? std::optional<int>(0) : gFingers.begin(pointer);
      if (identifier) app.touchDown(*identifier, point);
      break;
    case 1:
      identifier = mouse ? std::optional<int>(0) : gFingers.find(pointer);
      if (identifier) app.touchMoved(*identifier, point);
      break;
    case 2:
      identifier = mouse ? std::optional<int>(0) : gFingers.end(pointer);
      if (identifier) app.touchUp(*identifier, point);
      break;
    default:
      gFingers.clear();
      app.cancelAllTouches();
      break;
  }
}

// The viewport changed size or pixel ratio.
void pageResized() {
  fromPage("a resize", [] {
    if (gScreen) gScreen->update();
  });
}

}  // namespace

graphics::Size WebScreen::pointSizeForDisplay(graphics::Size screen, graphics::Size page) {
  graphics::Size display = screen.width > 0 && screen.height > 0 ? screen : page;
  return {ui::Screen::kWidth, ui::Screen::heightForDisplay(display)};
}

WebScreen::WebScreen() : _context(popsheet_screen_context()) {
  gScreen = this;
  double screen[2] = {0, 0};
  popsheet_screen_size(screen);
  _points = pointSizeForDisplay({screen[0], screen[1]}, {popsheet_viewport_width(), popsheet_viewport_height()});
  ui::Screen::setHeight(_points.height);
  // The phone shows its own status bar (and a computer's browser its own bars): the game has the
  // whole screen.
  ui::Screen::setStatusBarHidden(true);
  layout();
  _compositor.setFlipStage(this);
  popsheet_input_start(pageTouch, pageResized, WebBackend::pageText, WebBackend::pageKey);
}

WebScreen::~WebScreen() {
  if (_frameTimer) emscripten_clear_timeout(_frameTimer);
  if (gScreen == this) gScreen = nullptr;
}

// The page's viewport in device pixels, the screen letterboxed in it on whole pixels (as the desktop's
// window is), clear of the safe-area insets, so the canvas's edges land on pixels and touches map
// back by the same rule.
graphics::Letterbox WebScreen::pageLetterbox(double* ratio) const {
  double r = popsheet_pixel_ratio();
  if (!(r > 0) || !std::isfinite(r)) r = 1;
  if (ratio) *ratio = r;
  double insets[4] = {0, 0, 0, 0};  // top, right, bottom, left
  popsheet_safe_area(insets);
  return graphics::Letterbox({popsheet_viewport_width() * r, popsheet_viewport_height() * r}, _points,
                             {insets[0] * r, insets[3] * r, insets[2] * r, insets[1] * r});
}

void WebScreen::layout() {
  double ratio = 1;
  _box = pageLetterbox(&ratio);
  _ratio = ratio;
  _pageWidth = popsheet_viewport_width() * ratio;
  // The picture covers its whole rectangle of device pixels (both axes rounded to whole pixels): no
  // last row or column half drawn, which would show as a line against the margins.
  const graphics::Size& fit = _box.viewport().size;
  _scale = _box.scale() > 0 ? std::max(fit.width / _points.width, fit.height / _points.height) : ratio;
  _css = _scale / ratio;
  const graphics::Rect& pixels = _box.viewport();
  popsheet_screen_layout(pixels.origin.x / ratio, pixels.origin.y / ratio, pixels.size.width / ratio,
                         pixels.size.height / ratio, ratio);
  // The screen at the device's own density; backing stores at whole pixels per point (at most 3,
  // the densest pictures there are), blended larger. Stores at the screen's 3.66 draw texts a little
  // crisper but cost the launch, the flip to the board and every frame more than that is worth.
  graphics::setScreenScale(std::clamp(std::ceil(_scale - 0.05), 1.0, 3.0));
  _canvas = std::make_unique<WebCanvas>(_context, _scale);
  // Sizing the canvas cleared it.
  _compositor.invalidate();
  _forceFrame = true;
}

graphics::Point WebScreen::screenPoint(graphics::Point page) const {
  return _box.toScreen({page.x * _ratio, page.y * _ratio});
}

graphics::Rect WebScreen::pageRect(const graphics::Rect& rect) const {
  graphics::Point origin = _box.toWindow(rect.origin);
  return {origin.x / _ratio, origin.y / _ratio, rect.size.width * _css, rect.size.height * _css};
}

void WebScreen::setKeyboardMayShow(bool mayShow) {
  _keyboardMayShow = mayShow;
  if (!mayShow) update();
}

void WebScreen::update() {
  double ratio = 1;
  graphics::Letterbox box = pageLetterbox(&ratio);
  // A browser that makes room for its keyboard by shrinking the page: the game keeps its size and
  // place (the keyboard covers the sheet's lower part, not the name field) until the keyboard goes.
  bool keyboard = _keyboardMayShow && ratio == _ratio && box.viewport().size.height < _box.viewport().size.height &&
                  popsheet_viewport_width() * ratio == _pageWidth;
  if (!keyboard && (ratio != _ratio || box.viewport() != _box.viewport() || box.scale() != _box.scale())) layout();
  if (_forceFrame) {
    requestFrame();
    return;
  }
  // Animations that step at a lower rate than the screen's (a badge's fade) ask for their next frame
  // at their next step: until then the page sleeps, no animation frame wakes it.
  // The frame is asked for half a display frame early: the browser's next frame after that is the one
  // at the step (asked for at the step itself, a timer a millisecond late would miss it and the step
  // would come a whole frame later). While the clock stands still (a hidden page) no step falls due:
  // showing the page asks again.
  // The page draws no status bar (the phone's own shows), so no spinner asks for frames: a
  // download in a round (the competition file's) costs none.
  double due = ui::Compositor::nextFrameDate(false);
  double now = foundation::Clock::current().now();
  auto* backend = WebBackend::current();
  if (due <= now + kFrameSlack) {
    requestFrame();
  } else if (std::isfinite(due) && !_framePending && !(backend && backend->clock().stopped())) {
    waitForFrame(due - now);
  }
}

void WebScreen::waitForFrame(double seconds) {
  if (_frameTimer) {
    if (_frameTimerDate <= foundation::Clock::current().now() + seconds) return;
    emscripten_clear_timeout(_frameTimer);
  }
  _frameTimerDate = foundation::Clock::current().now() + seconds;
  _frameTimer = emscripten_set_timeout(frameTimerFired, seconds * 1000, this);
  popsheet_page_frame_pending(1);
}

void WebScreen::frameTimerFired(void* self) {
  auto* screen = static_cast<WebScreen*>(self);
  screen->_frameTimer = 0;
  fromPage("a frame's timer", [screen] {
    screen->update();
    screen->settle();
  });
}

// No frame is on its way: the margins are brought up to date, and the page is told.
void WebScreen::settle() {
  if (_framePending || _frameTimer) return;
  if (_backdropStale) {
    _backdropStale = false;
    popsheet_screen_backdrop();
  }
  popsheet_page_frame_pending(0);
}

void WebScreen::requestFrame() {
  if (_framePending) return;
  if (_frameTimer) {
    emscripten_clear_timeout(_frameTimer);
    _frameTimer = 0;
  }
  _framePending = true;
  popsheet_page_frame_pending(1);
  emscripten_request_animation_frame(animationFrame, this);
}

int WebScreen::animationFrame(double, void* self) {
  auto* screen = static_cast<WebScreen*>(self);
  screen->_framePending = false;
  // A frame belongs to the moment it is drawn: what fell due by then comes first.
  fromPage("an animation frame", [screen] {
    foundation::RunLoop::main().dispatchFrame(foundation::Clock::current().reading(), [screen] { screen->drawFrame(); });
  });
  // An animation in flight wants the next frame too (also after a frame that threw); a still screen
  // asks for none, and has its margins drawn again if they are out of date.
  fromPage("an animation frame", [screen] {
    screen->update();
    screen->settle();
    if (auto* backend = WebBackend::current()) backend->scheduleRunLoop();
  });
  return 0;
}

void WebScreen::showFlips(const std::vector<ui::FlipPlan>& flips) {
  if (flips.empty() && _staged.empty()) return;
  auto* backend = WebBackend::current();
  const WebClock* clock = backend ? &backend->clock() : nullptr;
  // From window points to CSS pixels from the screen's top left (the page clips the faces to it).
  const graphics::AffineTransform toPage{_css, 0, 0, _css, 0, 0};
  const double now = emscripten_get_now();
  std::vector<StagedFlip> staged;
  popsheet_screen_flips_begin();
  for (const auto& plan : flips) {
    if (plan.faces.size() != 2 || !clock) continue;
    const auto& before = plan.faces[0];
    const auto& after = plan.faces[1];
    // The field as the screen shows it: the screen's canvas turns, no picture is handed over.
    int first = before.screen ? -1 : before.picture ? WebBitmap::handleOf(*before.picture) : 0;
    int second = after.picture ? WebBitmap::handleOf(*after.picture) : 0;
    if (!first || !second || before.keys.size() != after.keys.size()) continue;
    // The page's time of the flip's start: the clock may have stood still since (a hidden page).
    const double start = now + (plan.begin - clock->reading()) * 1000.0 / clock->speed();
    const double duration = plan.duration * 1000.0 / clock->speed();
    const StagedFlip which{plan.flip, plan.begin, _nextFlipId};
    auto known = std::find_if(_staged.begin(), _staged.end(),
                              [&](const StagedFlip& s) { return s.flip == which.flip && s.begin == which.begin; });
    std::vector<double> numbers;
    if (known == _staged.end()) {
      for (const auto* face : {&before, &after}) {
        for (const auto& key : face->keys) {
          graphics::AffineTransform m = key.transform.concat(toPage);
          numbers.insert(numbers.end(), {key.at, m.a, m.b, m.c, m.d, m.tx, m.ty, key.alpha, key.shade});
        }
      }
    }
    int id = known == _staged.end() ? _nextFlipId++ : known->id;
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    int under = (channel(before.under.red) << 16) | (channel(before.under.green) << 8) | channel(before.under.blue);
    popsheet_screen_flip(id, first, second, before.size.width, before.size.height,
                         numbers.empty() ? 0 : static_cast<int>(before.keys.size()), numbers.data(), start, duration,
                         under);
    staged.push_back({plan.flip, plan.begin, id});
  }
  popsheet_screen_flips_end();
  _staged = std::move(staged);
}

std::string WebScreen::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "%gx%g@%g", _points.width, _points.height, std::round(_scale * 100) / 100);
  return text;
}

void WebScreen::drawFrame() {
  ui::StatusBar bar;
  bar.visible = false;
  auto& canvas = *_canvas;
  canvas.resetState();
  int width = static_cast<int>(std::lround(_points.width * _scale));
  int height = static_cast<int>(std::lround(_points.height * _scale));
  // The first picture, and one after the page's layout changed, bring the margins at once.
  bool whole = _forceFrame || _frames == 0;
  auto drawn = _compositor.composeFrame(ui::Window::keyWindow(), canvas, width, height, _scale, bar,
                                        graphics::screenScale());
  ui::Compositor::frameDrawn();
  _forceFrame = false;
  // The page's margins continue the picture's edges: redrawn when a frame drew on an edge that has a
  // margin beside it, once the screen stands still (animationFrame). Reading the screen back costs a
  // copy of all of its pixels (tens of milliseconds on a phone's CPU), far too much for every frame of
  // a flip or a badge; an edge with no margin (a phone's page is as wide as the screen) costs none.
  const graphics::Insets bars = _box.bars();
  bool edge = std::any_of(drawn.begin(), drawn.end(), [&](const ui::PixelRect& r) {
    return (bars.left > 0 && r.x <= 0) || (bars.top > 0 && r.y <= 0) ||
           (bars.right > 0 && r.x + r.width >= width) || (bars.bottom > 0 && r.y + r.height >= height);
  });
  if (edge && whole) {
    _backdropStale = false;
    popsheet_screen_backdrop();
  } else if (edge) {
    _backdropStale = true;
  }
  if (++_frames == 1) {
    foundation::trace("frame", "first " + description());
    // The game's clock starts with the first picture (WebClock).
    if (auto* backend = WebBackend::current()) backend->firstFrameDrawn();
    popsheet_first_frame();
  }
}

}  // namespace kit::backend::web
