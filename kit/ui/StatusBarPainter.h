#pragma once
// The status bar's picture: the time, the application's name, the network spinner and the muted
// sign on a black strip across the top of the screen. It is drawn into a store of its own and drawn
// again only when what it shows changes (the time's text, the spinner's step, mute), so a frame that
// does not touch the strip never lays its text out again.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Canvas.h"

namespace kit::graphics {
class Image;
class ImageContext;
}  // namespace kit::graphics

namespace kit::ui {

struct StatusBar;

class StatusBarPainter {
 public:
  StatusBarPainter();
  ~StatusBarPainter();
  StatusBarPainter(const StatusBarPainter&) = delete;
  StatusBarPainter& operator=(const StatusBarPainter&) = delete;

  // The strip in window points.
  static graphics::Rect strip();
  // The name shown at the left of the strip: the application's, as app/ handed it to the kit.
  static std::string displayedName();

  // Brings the store up to date for BAR at NOW (the spinner turns with time) and SCALE. Returns
  // whether its picture changed since the last call.
  bool update(const StatusBar& bar, double now, double scale);
  // The strip's picture (nullptr before the first update or while the bar is hidden), and the texts
  // in it, in window points.
  std::shared_ptr<graphics::Image> picture() const;
  const std::vector<graphics::DrawnText>& texts() const { return _texts; }

 private:
  struct Shown {
    bool visible = false;
    std::string time;
    int spinnerStep = -1;  // -1: no spinner
    bool muted = false;
    double scale = 0;
    bool operator==(const Shown&) const = default;
  };
  void draw(graphics::Canvas& canvas, const Shown& shown);

  std::unique_ptr<graphics::ImageContext> _store;
  std::vector<graphics::DrawnText> _texts;
  Shown _shown;
  bool _drawn = false;
};

}  // namespace kit::ui
