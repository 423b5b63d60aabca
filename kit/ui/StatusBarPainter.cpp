/*
 * Keeps a drawn picture of the status bar and redraws it when something it shows has changed.
 * update boils the bar's state down to a Shown value, compares it with the last one, and on a
 * difference draws into the store while collecting the texts drawn. picture and texts then answer
 * from that last drawing.
 */
#include "kit/ui/StatusBarPainter.h"

#include <cmath>
#include <numbers>

#include "kit/foundation/ApplicationIdentity.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"

namespace kit::ui {

using graphics::Canvas;
using graphics::Color;
using graphics::Rect;

namespace {

// Draws twelve bars, 30 degrees apart, around the centre; each turn is undone by the saver before
// the next.
void drawSpinner(Canvas& canvas, graphics::Point centre, double radius, int phase) {
  for (int i = 0; i < 12; ++i) {
    graphics::CanvasStateSaver saver(canvas);
    canvas.translate(centre.x, centre.y);
    canvas.rotate(i * std::numbers::pi / 6);
    // The bar at phase is the faintest and the one before it the brightest: at phase 3, bar 3 gets
    // 0.25 and bar 2 gets 1. Adding 12 keeps the remainder from going negative for phases 0 to 11.
    double a = 0.25 + 0.75 * ((12 + i - phase) % 12) / 11.0;
    canvas.setFillColor(Color::colorWithWhite(1, a));
    canvas.fillRect(Rect(-0.9, -radius, 1.8, radius * 0.5));
  }
}

}  // namespace

StatusBarPainter::StatusBarPainter() = default;
StatusBarPainter::~StatusBarPainter() = default;

Rect StatusBarPainter::strip() { return Rect(0, 0, Screen::kWidth, Screen::kStatusBarHeight); }

std::string StatusBarPainter::displayedName() { return foundation::applicationIdentity().displayName; }

bool StatusBarPainter::update(const StatusBar& bar, double now, double scale) {
  Shown shown;
  shown.visible = bar.visible;
  shown.time = bar.time;
  // The spinner takes one of twelve steps a second.
  if (bar.networkActivity) shown.spinnerStep = static_cast<int>(std::floor(now * 12.0)) % 12;
  shown.muted = bar.muted;
  shown.scale = scale;
  // _drawn lets the first call through even if the bar's state equals the default Shown.
  if (_drawn && shown == _shown) return false;
  _drawn = true;
  _shown = shown;
  _texts.clear();
  if (!shown.visible) {
    // Dropping the store makes picture answer nullptr while the bar is hidden.
    _store.reset();
    return true;
  }
  // The store is kept between redraws and made anew after hiding or when the scale changes, as its
  // pixels are laid out for one scale.
  if (!_store || _store->scale() != scale) {
    _store = std::make_unique<graphics::ImageContext>(strip().size, scale);
  }
  auto& canvas = _store->canvas();
  // The observer is set just for this drawing and taken off after it. Since _texts was emptied
  // above, it ends up with the texts of this picture alone.
  canvas.setTextObserver([this](const graphics::DrawnText& t) { _texts.push_back(t); });
  draw(canvas, shown);
  canvas.setTextObserver({});
  return true;
}

std::shared_ptr<graphics::Image> StatusBarPainter::picture() const {
  return _store ? _store->liveImage() : nullptr;
}

void StatusBarPainter::draw(Canvas& canvas, const Shown& shown) {
  graphics::CanvasStateSaver saver(canvas);
  // The strip is opaque black, so it needs no clearing first.
  canvas.setFillColor(Color::blackColor());
  canvas.fillRect(strip());
  auto font = graphics::Font::boldSystemFontOfSize(12);
  canvas.setFillColor(Color::whiteColor());
  canvas.drawTextInRect(shown.time, Rect(0, 3, Screen::kWidth, 16), font, graphics::LineBreakMode::Clip,
                        graphics::TextAlignment::Center);
  canvas.drawTextInRect(displayedName(), Rect(6, 3, 120, 16), graphics::Font::systemFontOfSize(12),
                        graphics::LineBreakMode::Clip, graphics::TextAlignment::Left);
  if (shown.spinnerStep >= 0) drawSpinner(canvas, {84, 10}, 6, shown.spinnerStep);
  if (shown.muted) {
    // A small speaker with a stroke through it.
    canvas.setFillColor(Color::whiteColor());
    canvas.fillRect(Rect(296, 7, 4, 6));
    // Four columns widen to the right, 8, 10, 12 and 14 points high, each centred on y = 10 like
    // the box beside them.
    for (int i = 0; i < 4; ++i) canvas.fillRect(Rect(300 + i, 6 - i, 1, 8 + 2 * i));
    graphics::CanvasStateSaver inner(canvas);
    canvas.translate(301, 10);
    canvas.rotate(-std::numbers::pi / 4);
    canvas.setFillColor(Color::colorWithRed(1, 0.35, 0.3, 1));
    canvas.fillRect(Rect(-8, -0.8, 16, 1.6));
  }
}

}  // namespace kit::ui
