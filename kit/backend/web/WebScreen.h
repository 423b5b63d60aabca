#pragma once
// The page's screen: one <canvas id="screen"> at the device's pixel ratio, showing the game's
// 320-point-wide screen letterboxed in the viewport, clear of the safe-area insets (a phone's notch
// and home indicator), with no status bar of the kit's (the phone shows its own). Its height is
// chosen once, at start, from the device's screen (ui::Screen::heightForDisplay: a tall phone gets
// the tall layout whatever the browser's bars take of the page, and in either orientation); the
// game lays its views out for it. A resize or a turn only scales and centres it again; a page that
// shrinks for the keyboard does not even do that. The margins around it continue the picture's
// edges (a <canvas id="backdrop"> under it), so the game fills the screen.
//
// Frames: the key window is composed on the browser's animation frames, and only while the
// compositor has something new (a change, an animation in flight): an idle page asks for no frames
// at all. The screen's canvas keeps its picture between frames and
// each frame redraws only what changed (ui::Compositor::composeFrame), at the device's own pixels per
// point; the backing stores are drawn at whole pixels per point (at most 3) and blended larger. window.popsheetFramePending tells the page (and tests)
// whether a frame is on its way.
//
// Input: pointer events of the canvas become the kit's touches, in screen points: the mouse is
// touch 0, each finger the lowest number free from 1. A press on the black bars is no touch.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/backend/web/WebCanvas.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Letterbox.h"
#include "kit/ui/Compositor.h"

namespace kit::backend::web {

class WebScreen final : private ui::FlipStage {
 public:
  // The screen's size in points on a device whose SCREEN (CSS pixels; none where the browser gives
  // none) shows a PAGE.
  static graphics::Size pointSizeForDisplay(graphics::Size screen, graphics::Size page);

  WebScreen();
  ~WebScreen();
  WebScreen(const WebScreen&) = delete;
  WebScreen& operator=(const WebScreen&) = delete;

  graphics::Size pointSize() const { return _points; }
  // Device pixels per point, and CSS pixels per point.
  double scale() const { return _scale; }
  double cssScale() const { return _css; }
  // Asks for a frame when the compositor has something to show. Cheap; call after anything ran.
  void update();
  // While the name field edits, the phone's keyboard may shrink the page: the screen stays.
  void setKeyboardMayShow(bool mayShow);
  // "320x568@3.66": points and device pixels per point.
  std::string description() const;
  int framesDrawn() const { return _frames; }
  // Where RECT (screen points) lies in the page, in CSS pixels.
  // A point of the page (CSS pixels) in screen points.
  graphics::Point screenPoint(graphics::Point page) const;
  graphics::Rect pageRect(const graphics::Rect& rect) const;

 private:
  static int animationFrame(double time, void* screen);
  // A flip turns on the page's compositor: its two pictures, prepared canvases, shown over the
  // screen and moved by a CSS transform, so that no frame of it redraws or hands over the screen.
  void showFlips(const std::vector<ui::FlipPlan>& flips) override;
  void layout();
  graphics::Letterbox pageLetterbox(double* ratio) const;
  void requestFrame();
  void waitForFrame(double seconds);
  static void frameTimerFired(void* screen);
  void settle();
  void drawFrame();

  int _context = 0;
  graphics::Size _points{320, 480};
  graphics::Letterbox _box{{}, {}};  // the screen in the page's device pixels
  double _ratio = 1;        // device pixels per CSS pixel
  double _css = 1;          // CSS pixels per point
  double _scale = 1;        // device pixels per point
  std::unique_ptr<WebCanvas> _canvas;
  ui::Compositor _compositor;
  bool _framePending = false;
  struct StagedFlip {
    const void* flip;
    double begin;
    int id;  // the page's
  };
  std::vector<StagedFlip> _staged;  // the flips the page turns
  int _nextFlipId = 1;
  int _frameTimer = 0;  // a timeout until the next step of a stepped animation
  double _frameTimerDate = 0;
  bool _forceFrame = true;
  bool _keyboardMayShow = false;
  bool _backdropStale = false;  // a frame drew on the screen's edge since the margins were redrawn
  double _pageWidth = 0;  // device pixels, at the last layout
  int _frames = 0;
};

}  // namespace kit::backend::web
