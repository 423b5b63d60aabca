#pragma once
// Draws the window: each view's backing store (redrawn only when the view asked for it), blended
// with its layer's presentation opacity and transform, its subviews above it, flips as they turn,
// and the kit's status bar on top.
//
// A Compositor object keeps the window's picture between frames and draws only what changed: each
// frame it lists what every visible layer shows (where on screen, turned how, how opaque, which
// drawing of its content, in what order) and compares that with the last frame. Whatever differs
// damages the screen rectangles it covered then and covers now, in screen pixels rounded outwards;
// the frame then redraws only inside the damage (clipped, and only the layers that meet it), and
// does nothing at all when nothing changed. The desktop and the browser call composeFrame for their
// screens; the headless backend, whose frames reach no screen, composes whole frames with render.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/graphics/Canvas.h"

namespace kit::graphics {
class Image;
}

namespace kit::ui {

class View;
class Window;
class StatusBarPainter;

struct StatusBar {
  bool visible = true;
  std::string time;  // as shown, "09:41"
  bool networkActivity = false;
  bool muted = false;
};

// A flip's course for a screen that turns it on its own. Each face is PICTURE, SIZE points large,
// and its keys say where it stands at moments of the flip (AT: 0 at its start, 1 at its end, in
// even steps of at most a 60th of a second; between two keys it moves evenly): TRANSFORM from the
// picture's own points (its top left at 0, 0) to window points, its opacity ALPHA (0 while the other
// face shows), and SHADE, the opacity of black over it.
struct FlipKey {
  double at = 0;
  graphics::AffineTransform transform;
  double alpha = 1;
  double shade = 0;
};

struct FlipTrack {
  const graphics::Image* picture = nullptr;
  graphics::Size size;
  std::vector<FlipKey> keys;
  // The screen's own picture, as the last frame left it, is this face (the first face of a flip over
  // the whole screen that starts from what the screen shows): the stage turns the screen itself, with
  // UNDER behind it, rather than PICTURE, and the compositor draws nothing in it until the flip ends.
  bool screen = false;
  graphics::Color under;  // then the colour under it, which the stage shows where the screen turned away
};

struct FlipPlan {
  const void* flip = nullptr;  // which flip: the same in every frame it turns
  double begin = 0;            // on the clock, seconds
  double duration = 0;
  std::vector<FlipTrack> faces;
};

// A screen that turns flips itself, over its picture (the browser's compositor plays a prepared
// picture's course without the page's thread drawing or handing over a single pixel). Each composed
// frame hands it the flips turning now (none when none turns); the picture then shows what lies
// under them, or, while a face is the screen's own picture (FlipTrack::screen), stays as it was and
// is drawn whole once the flip has ended. A flip that something is drawn over stays in the picture,
// drawn as ever.
class FlipStage {
 public:
  virtual ~FlipStage() = default;
  virtual void showFlips(const std::vector<FlipPlan>& flips) = 0;
};

// A rectangle of whole screen pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

class Compositor {
 public:
  Compositor();
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // One frame of WINDOW (nullptr: no window, the picture is black) into CANVAS, the picture of the
  // screen that the caller keeps between frames: PIXELWIDTH x PIXELHEIGHT pixels at SCALE pixels per
  // point, user space in window points. Draws only what changed since the last call and returns the
  // pixel rectangles it drew, for the caller to put on screen; empty when nothing changed (and
  // nothing was drawn). The first frame, and the first after invalidate() or a change of size or
  // scale, is drawn whole. Backing stores are drawn at STORESCALE pixels per point (0: SCALE), so
  // that a screen of a fractional density (a phone's browser, 3.66) may keep stores at a whole one
  // and blend them larger.
  std::vector<PixelRect> composeFrame(Window* window, graphics::Canvas& canvas, int pixelWidth, int pixelHeight,
                                      double scale, const StatusBar& statusBar, double storeScale = 0);
  // The caller's picture was lost: the next frame draws everything.
  void invalidate() { _valid = false; }
  // Flips from now on turn on STAGE (nullptr: in the picture), which must outlive this compositor's
  // frames.
  void setFlipStage(FlipStage* stage);
  // Whether a flip of CONTAINER starting now needs no picture of how it looks: a compositor whose
  // flips turn on a stage drew every change made so far in its last frame, nothing moving, with
  // CONTAINER at rest in it, upright, unscaled and opaque over the whole screen. Its next frame then
  // gives the flip the screen's picture as it stands (AnimationGroup::beforeOnScreen): the screen
  // itself where the stage turns it (FlipTrack::screen), else a copy of it.
  static bool screenShowsAtRest(const View& container);

  // Draws all of WINDOW into CANVAS, whose user space is the window's points; SCALE is the backing
  // stores' pixels per point. TEXTS, when given, receives every text visible in the frame, in window
  // points. Without DRAWVIEWS it blends the backing stores as they stand and draws no view: a picture
  // that changes nothing (a view that asked to be redrawn still asks; one never drawn shows its
  // background).
  static void render(Window& window, graphics::Canvas& canvas, double scale, const StatusBar& statusBar,
                     std::vector<graphics::DrawnText>* texts = nullptr, bool drawViews = true);
  // A picture of VIEW and its subviews in its own bounds, at the screen's scale, with the window's
  // overlays on behalf of views inside it (View::overlaidView) where they stand over it. With MODEL
  // it shows the views as the model has them, where their animations are going, rather than as
  // they show now: the picture of how a block's changes leave them.
  // The picture draws into a canvas kept for the next one once the Image is let go.
  static std::shared_ptr<graphics::Image> snapshot(View& view, bool model = false);
  // Makes the canvases that a flip of VIEW (its two pictures) will draw in, now rather than at the
  // flip's start. A picture of another size finds none and makes its own.
  static void prepareSnapshots(View& view);
  // When the next frame is due: now for a change, a spinner or an animation that needs every frame;
  // a step after the last frame drawn while only animations with a lower rate run
  // (BasicAnimation::frameRate); infinity when nothing moves. A backend draws no sooner. A screen
  // that draws no status bar (DRAWSSTATUSBAR false: the page) has no spinner to turn.
  // A change the player made (input since the last frame, noteInput) is drawn at once; any other
  // change (a timer's, such as a bubble inflating again, or a download's) made while such a stepped
  // animation runs waits for its next step, at most a step away, and is drawn with it: a badge
  // fading beside the inflating bubbles costs its steps' frames, not a frame more for each change.
  static double nextFrameDate(bool drawsStatusBar = true);
  // Marks the frame drawn (the next nextFrameDate() looks at changes after it).
  static void frameDrawn();
  // The player acted (a touch, a key, text): what changes until the next frame is drawn at once.
  static void noteInput();

  // What one visible layer showed in a frame (public for the helpers that list them).
  struct Shown {
    PixelRect box;        // what it may touch, in pixels
    PixelRect opaqueBox;  // what it certainly covers with opaque colour (may be empty)
    graphics::AffineTransform ctm;
    double alpha = 1;
    graphics::Color background;
    std::uint64_t content = 0;
    bool store = false;
    std::size_t order = 0;
    double flip = -1;  // the flip's progress, -1 when none turns on it (kStaged: on the stage)
  };
  static constexpr double kStaged = 2;

 private:
  std::unique_ptr<StatusBarPainter> _statusBar;
  FlipStage* _flipStage = nullptr;
  std::unordered_map<std::uint64_t, Shown> _last;
  std::uint64_t _seenChange = 0;
  // The staged flips whose first face is the screen's picture, and the colour under it.
  struct ScreenFace {
    const void* flip = nullptr;  // FlipPlan::flip
    double begin = 0;
    graphics::Color under;
  };
  std::vector<ScreenFace> _screenFaces;
  int _width = 0, _height = 0;
  double _scale = 0;
  bool _valid = false;
  bool showsAtRest(const View& container) const;
};

}  // namespace kit::ui
