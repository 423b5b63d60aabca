#pragma once
// The page's screen: one <canvas id="screen"> at the device's pixel ratio, showing the game's
// 320-point-wide screen letterboxed in the viewport: 480 points tall, or 568 (the tall layout) when
// the viewport is at least that tall for its width. Frames are drawn on the browser's animation
// frames, and only after something asked for one (a resize, a change of the pixel ratio, a redraw):
// an idle page draws nothing.
//
// Until the game itself runs in the page, the screen shows the launch picture. Main thread only.

#include <memory>
#include <string>

#include "kit/backend/web/WebCanvas.h"
#include "kit/graphics/Geometry.h"

namespace kit::backend::web {

class WebScreen {
 public:
  // The screen's size in points for a viewport of WIDTH x HEIGHT CSS pixels.
  static graphics::Size pointSizeForViewport(double width, double height);

  WebScreen();
  ~WebScreen();
  WebScreen(const WebScreen&) = delete;
  WebScreen& operator=(const WebScreen&) = delete;

  // Lays the canvas out for the viewport and draws the first frame.
  void show();
  // Asks for a frame on the next animation frame (one, however often it is asked).
  void setNeedsDisplay();
  // "320x568@3" and the like: points and device pixels per point.
  std::string description() const;
  int framesDrawn() const { return _frames; }

 private:
  static int animationFrame(double time, void* screen);
  static int resized(int type, const void* event, void* screen);
  void layout();
  void drawFrame();

  int _context = 0;
  graphics::Size _points{320, 480};
  double _scale = 1;  // device pixels per point
  std::unique_ptr<WebCanvas> _canvas;
  bool _framePending = false;
  int _frames = 0;
};

}  // namespace kit::backend::web
