#include "kit/backend/web/WebScreen.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>

#include "kit/foundation/Trace.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/Screen.h"

namespace kit::backend::web {
namespace {

constexpr double kWidth = 320, kHeight = 480, kTallHeight = 568;

EM_JS(int, popsheet_screen_context, (), { return Module.popsheet.screenContext(); });
// Sizes the canvas: CSS size and position in CSS pixels, backing store in device pixels.
EM_JS(void, popsheet_screen_layout, (double left, double top, double width, double height, double ratio), {
  Module.popsheet.layoutScreen(left, top, width, height, ratio);
});
EM_JS(double, popsheet_viewport_width, (), { return window.innerWidth; });
EM_JS(double, popsheet_viewport_height, (), { return window.innerHeight; });
EM_JS(double, popsheet_pixel_ratio, (), { return window.devicePixelRatio || 1; });

}  // namespace

graphics::Size WebScreen::pointSizeForViewport(double width, double height) {
  if (!(width > 0) || !(height > 0)) return {kWidth, kHeight};
  return {kWidth, height / width >= kTallHeight / kWidth ? kTallHeight : kHeight};
}

WebScreen::WebScreen() : _context(popsheet_screen_context()) {
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false,
                                 [](int type, const EmscriptenUiEvent* event, void* self) -> EM_BOOL {
                                   return resized(type, event, self);
                                 });
}

WebScreen::~WebScreen() {
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
}

int WebScreen::resized(int, const void*, void* self) {
  static_cast<WebScreen*>(self)->layout();
  return 0;
}

void WebScreen::show() {
  layout();
}

void WebScreen::layout() {
  double vw = popsheet_viewport_width(), vh = popsheet_viewport_height();
  _points = pointSizeForViewport(vw, vh);
  // Points to CSS pixels: as large as fits, letterboxed in the rest.
  double css = std::min(vw / _points.width, vh / _points.height);
  if (!(css > 0)) css = 1;
  double ratio = popsheet_pixel_ratio();
  _scale = css * ratio;
  double w = _points.width * css, h = _points.height * css;
  popsheet_screen_layout((vw - w) / 2, (vh - h) / 2, w, h, ratio);
  graphics::setScreenScale(_scale >= 2 ? 2 : 1);
  _canvas = std::make_unique<WebCanvas>(_context, _scale);
  setNeedsDisplay();
}

void WebScreen::setNeedsDisplay() {
  if (_framePending) return;
  _framePending = true;
  emscripten_request_animation_frame(animationFrame, this);
}

int WebScreen::animationFrame(double, void* self) {
  auto* screen = static_cast<WebScreen*>(self);
  screen->_framePending = false;
  screen->drawFrame();
  return 0;  // one frame per request: nothing runs while nothing asks
}

std::string WebScreen::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "%gx%g@%g", _points.width, _points.height, std::round(_scale * 100) / 100);
  return text;
}

void WebScreen::drawFrame() {
  using namespace graphics;
  auto& c = *_canvas;
  c.resetState();
  c.setFillColor(Color::blackColor());
  c.fillRect(Rect(0, 0, _points.width, _points.height));
  // The launch picture: the header strip over an untouched sheet, the start banner in the middle.
  if (auto header = Image::imageNamed("HeaderBackdrop")) c.drawImageInRect(header.get(), Rect(0, 20, 320, 50));
  if (auto bubble = Image::imageNamed("Unpopped")) {
    const int rows = _points.height > kHeight ? 8 : 7;
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < 6; ++col) {
        double x = col * 53.0 + (row % 2 ? 0 : 0), y = 70 + row * 58.0 + (col % 2 ? 29 : 0);
        c.drawImageInRect(bubble.get(), Rect(x, y, 53, 53));
      }
    }
  }
  c.setFillColor(Color::whiteColor());
  Font title = Font::fontWithName("SignPainter-HouseBrush", 40);
  c.drawTextInRect("Popsheet", Rect(0, 28, 320, 40), title, LineBreakMode::Clip, TextAlignment::Center);
  ++_frames;
  foundation::trace("frame", std::to_string(_frames) + " " + description());
}

}  // namespace kit::backend::web
