#include "kit/backend/web/WebScreen.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "kit/backend/web/WebBackend.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Trace.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/Application.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit::backend::web {
namespace {

constexpr double kWidth = 320, kHeight = 480, kTallHeight = 568;

WebScreen* gScreen = nullptr;

EM_JS(int, popsheet_screen_context, (), { return Module.popsheet.screenContext(); });
EM_JS(void, popsheet_screen_layout, (double left, double top, double width, double height, double ratio), {
  Module.popsheet.layoutScreen(left, top, width, height, ratio);
});
EM_JS(double, popsheet_viewport_width, (), { return window.innerWidth; });
EM_JS(double, popsheet_viewport_height, (), { return window.innerHeight; });
EM_JS(double, popsheet_pixel_ratio, (), { return window.devicePixelRatio || 1; });
EM_JS(void, popsheet_watch_input, (), { Module.popsheet.watchInput(); });
EM_JS(void, popsheet_first_frame, (), { Module.popsheet.firstFrame(); });
EM_JS(void, popsheet_frame_pending, (int pending), { window['popsheetFramePending'] = !!pending; });

std::string localTimeText(double t) {
  std::time_t whole = static_cast<std::time_t>(std::floor(t));
  std::tm tm{};
  localtime_r(&whole, &tm);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &tm);
  return text;
}

}  // namespace

// The page's pointer events, already in screen points. PHASE: 0 down, 1 moved, 2 up, 3 cancel all.
extern "C" EMSCRIPTEN_KEEPALIVE void popsheet_touch(int phase, int identifier, double x, double y) {
  auto& app = ui::Application::sharedApplication();
  graphics::Point point{x, y};
  switch (phase) {
    case 0: app.touchDown(identifier, point); break;
    case 1: app.touchMoved(identifier, point); break;
    case 2: app.touchUp(identifier, point); break;
    default: app.cancelAllTouches(); break;
  }
  if (auto* backend = WebBackend::current()) backend->afterEvent();
}

// The viewport changed size or pixel ratio.
extern "C" EMSCRIPTEN_KEEPALIVE void popsheet_resized() {
  if (gScreen) gScreen->update();
}

graphics::Size WebScreen::pointSizeForViewport(double width, double height) {
  if (!(width > 0) || !(height > 0)) return {kWidth, kHeight};
  return {kWidth, height / width >= kTallHeight / kWidth ? kTallHeight : kHeight};
}

WebScreen::WebScreen() : _context(popsheet_screen_context()) {
  gScreen = this;
  _points = pointSizeForViewport(popsheet_viewport_width(), popsheet_viewport_height());
  ui::Screen::setHeight(_points.height);
  layout();
  popsheet_watch_input();
}

WebScreen::~WebScreen() {
  if (gScreen == this) gScreen = nullptr;
}

void WebScreen::layout() {
  double vw = popsheet_viewport_width(), vh = popsheet_viewport_height();
  double css = std::min(vw / _points.width, vh / _points.height);
  if (!(css > 0) || !std::isfinite(css)) css = 1;
  double ratio = popsheet_pixel_ratio();
  _css = css;
  _scale = css * ratio;
  double w = _points.width * css, h = _points.height * css;
  _origin = {(vw - w) / 2, (vh - h) / 2};
  popsheet_screen_layout(_origin.x, _origin.y, w, h, ratio);
  // The screen at the device's own density; backing stores at whole pixels per point (at most 3,
  // the densest pictures there are), blended larger. Stores at the screen's 3.66 draw texts a little
  // crisper but cost the launch, the flip to the board and every frame more than that is worth.
  graphics::setScreenScale(std::clamp(std::ceil(_scale - 0.05), 1.0, 3.0));
  _canvas = std::make_unique<WebCanvas>(_context, _scale);
  // Sizing the canvas cleared it.
  _compositor.invalidate();
  _forceFrame = true;
}

graphics::Rect WebScreen::pageRect(const graphics::Rect& rect) const {
  return {_origin.x + rect.origin.x * _css, _origin.y + rect.origin.y * _css, rect.size.width * _css,
          rect.size.height * _css};
}

void WebScreen::update() {
  double vw = popsheet_viewport_width(), vh = popsheet_viewport_height();
  double ratio = popsheet_pixel_ratio();
  double css = std::min(vw / _points.width, vh / _points.height);
  if (std::abs(css - _css) > 1e-9 || std::abs(css * ratio - _scale) > 1e-9 ||
      std::abs(_origin.x - (vw - _points.width * css) / 2) > 0.5 ||
      std::abs(_origin.y - (vh - _points.height * css) / 2) > 0.5) {
    layout();
  }
  double now = foundation::Clock::current().now();
  if (_forceFrame || ui::Compositor::needsFrame() || localTimeText(now) != _shownTime) requestFrame();
}

void WebScreen::requestFrame() {
  if (_framePending) return;
  _framePending = true;
  popsheet_frame_pending(1);
  emscripten_request_animation_frame(animationFrame, this);
}

int WebScreen::animationFrame(double, void* self) {
  auto* screen = static_cast<WebScreen*>(self);
  screen->_framePending = false;
  screen->drawFrame();
  // An animation in flight wants the next frame too; a still screen asks for none.
  screen->update();
  if (!screen->_framePending) popsheet_frame_pending(0);
  if (auto* backend = WebBackend::current()) backend->scheduleRunLoop();
  return 0;
}

std::string WebScreen::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "%gx%g@%g", _points.width, _points.height, std::round(_scale * 100) / 100);
  return text;
}

void WebScreen::drawFrame() {
  double now = foundation::Clock::current().now();
  ui::StatusBar bar;
  bar.time = localTimeText(now);
  bar.networkActivity = ui::Application::sharedApplication().isNetworkActivityIndicatorVisible();
  auto& canvas = *_canvas;
  canvas.resetState();
  int width = static_cast<int>(std::lround(_points.width * _scale));
  int height = static_cast<int>(std::lround(_points.height * _scale));
  _compositor.composeFrame(ui::Window::keyWindow(), canvas, width, height, _scale, bar, graphics::screenScale());
  ui::Compositor::frameDrawn();
  _shownTime = bar.time;
  _forceFrame = false;
  if (++_frames == 1) {
    foundation::trace("frame", "first " + description());
    popsheet_first_frame();
  }
}

}  // namespace kit::backend::web
