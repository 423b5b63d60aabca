#pragma once
// Draws the window: each view's backing store (redrawn only when the view asked for it), blended
// with its layer's presentation opacity and transform, its subviews above it, flips as they turn,
// and the kit's status bar on top.

#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Canvas.h"

namespace kit::graphics {
class Image;
}

namespace kit::ui {

class View;
class Window;

struct StatusBar {
  bool visible = true;
  std::string time;  // as shown, "09:41"
  bool networkActivity = false;
  bool muted = false;
};

class Compositor {
 public:
  // Draws WINDOW into CANVAS, whose user space is the window's points; SCALE is the backing stores'
  // pixels per point. TEXTS, when given, receives every text visible in the frame, in window points.
  // Without DRAWVIEWS it blends the backing stores as they stand and draws no view: a picture that
  // changes nothing (a view that asked to be redrawn still asks; one never drawn shows its background).
  static void render(Window& window, graphics::Canvas& canvas, double scale, const StatusBar& statusBar,
                     std::vector<graphics::DrawnText>* texts = nullptr, bool drawViews = true);
  // A picture of VIEW and its subviews in its own bounds, at the screen's scale.
  static std::shared_ptr<graphics::Image> snapshot(View& view);
  // Whether a new frame would differ from the last one: a change, an animation in flight, a spinner.
  static bool needsFrame();
  // Marks the frame drawn (the next needsFrame() looks at changes after it).
  static void frameDrawn();
};

}  // namespace kit::ui
