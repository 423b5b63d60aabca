#include "kit/ui/Compositor.h"

#include <cmath>
#include <numbers>

#include "kit/foundation/ApplicationIdentity.h"
#include "kit/foundation/Clock.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::ui {

using graphics::AffineTransform;
using graphics::Canvas;
using graphics::Color;
using graphics::DrawnText;
using graphics::Rect;

namespace {

void drawFlip(AnimationGroup& group, Canvas& canvas, Rect b) {
  double now = foundation::Clock::current().now();
  double p = group.duration > 0 ? (now - group.begin) / group.duration : 1.0;
  p = applyCurve(AnimationCurve::EaseInOut, std::clamp(p, 0.0, 1.0));
  double angle = p * std::numbers::pi;
  bool firstHalf = angle < std::numbers::pi / 2;
  const graphics::Image* face = firstHalf ? group.before.get() : group.after.get();
  double squeeze = std::fabs(std::cos(angle));
  graphics::CanvasStateSaver saver(canvas);
  // Turning about the vertical axis, seen from the front: the face narrows to an edge and widens again.
  canvas.translate(b.midX(), b.midY());
  bool fromLeft = group.transition == AnimationTransition::FlipFromLeft;
  // A touch of perspective: the receding edge drops a little, the other rises.
  double skew = (firstHalf == fromLeft ? 1 : -1) * 0.12 * std::sin(angle);
  canvas.concat(AffineTransform{std::max(squeeze, 0.001), skew, 0, 1, 0, 0});
  Rect centred(-b.width() / 2, -b.height() / 2, b.width(), b.height());
  canvas.drawImageInRect(face, centred);
  double shade = 0.55 * (1 - squeeze);
  if (shade > 0.01) {
    canvas.setFillColor(Color::colorWithWhite(0, shade));
    canvas.fillRect(centred);
  }
}

void renderTree(View& view, Canvas& canvas, double scale, std::vector<DrawnText>* texts, bool applyOwnGeometry,
                bool drawViews = true) {
  if (view.isHidden()) return;
  Layer& layer = view.layer();
  double opacity = applyOwnGeometry ? layer.presentationOpacity() : 1.0;
  if (opacity < 0.002) return;
  graphics::CanvasStateSaver saver(canvas);
  Rect b = layer.presentationBounds();
  if (applyOwnGeometry) {
    auto pos = layer.presentationPosition();
    canvas.translate(pos.x, pos.y);
    auto t = layer.presentationTransform().affine();
    if (!t.isIdentity()) canvas.concat(t);
    canvas.translate(-b.width() / 2 - b.minX(), -b.height() / 2 - b.minY());
  }
  if (opacity < 1.0) canvas.setAlpha(canvas.alpha() * opacity);

  Color bg = view.backgroundColor();
  if (bg.alpha > 0) {
    canvas.setFillColor(bg);
    canvas.fillRect(b);
  }
  if (drawViews) view.renderContentIfNeeded(scale);
  if (auto* store = view.backingStore()) {
    canvas.drawImageInRect(store->image.get(), b);
    if (texts) {
      AffineTransform ctm = canvas.currentTransform();
      for (auto text : store->texts) {
        text.rect = ctm.apply(text.rect.offset(b.minX(), b.minY()));
        text.layoutRect = ctm.apply(text.layoutRect.offset(b.minX(), b.minY()));
        texts->push_back(std::move(text));
      }
    }
  }
  if (auto* flip = AnimationSystem::transitionFor(&view); flip && flip->begin >= 0) {
    drawFlip(*flip, canvas, b);
    return;
  }
  auto subviews = view.subviews();
  for (auto& sub : subviews) renderTree(*sub, canvas, scale, texts, true, drawViews);
}

void drawSpinner(Canvas& canvas, graphics::Point centre, double radius) {
  double now = foundation::Clock::current().now();
  int phase = static_cast<int>(std::floor(now * 12.0)) % 12;
  for (int i = 0; i < 12; ++i) {
    graphics::CanvasStateSaver saver(canvas);
    canvas.translate(centre.x, centre.y);
    canvas.rotate(i * std::numbers::pi / 6);
    double a = 0.25 + 0.75 * ((12 + i - phase) % 12) / 11.0;
    canvas.setFillColor(Color::colorWithWhite(1, a));
    canvas.fillRect(Rect(-0.9, -radius, 1.8, radius * 0.5));
  }
}

void drawStatusBar(Canvas& canvas, const StatusBar& bar, bool networkActivity) {
  Rect strip(0, 0, Screen::kWidth, Screen::kStatusBarHeight);
  canvas.setFillColor(Color::blackColor());
  canvas.fillRect(strip);
  auto font = graphics::Font::boldSystemFontOfSize(12);
  canvas.setFillColor(Color::whiteColor());
  canvas.drawTextInRect(bar.time, Rect(0, 3, Screen::kWidth, 16), font, graphics::LineBreakMode::Clip,
                        graphics::TextAlignment::Center);
  canvas.drawTextInRect(foundation::applicationIdentity().displayName, Rect(6, 3, 120, 16), graphics::Font::systemFontOfSize(12),
                        graphics::LineBreakMode::Clip, graphics::TextAlignment::Left);
  if (networkActivity) drawSpinner(canvas, {84, 10}, 6);
  if (bar.muted) {
    // A small speaker with a stroke through it.
    canvas.setFillColor(Color::whiteColor());
    canvas.fillRect(Rect(296, 7, 4, 6));
    for (int i = 0; i < 4; ++i) canvas.fillRect(Rect(300 + i, 6 - i, 1, 8 + 2 * i));
    graphics::CanvasStateSaver saver(canvas);
    canvas.translate(301, 10);
    canvas.rotate(-std::numbers::pi / 4);
    canvas.setFillColor(Color::colorWithRed(1, 0.35, 0.3, 1));
    canvas.fillRect(Rect(-8, -0.8, 16, 1.6));
  }
}

}  // namespace

void Compositor::render(Window& window, Canvas& canvas, double scale, const StatusBar& statusBar,
                        std::vector<DrawnText>* texts, bool drawViews) {
  graphics::CanvasStateSaver saver(canvas);
  canvas.setFillColor(Color::blackColor());
  canvas.fillRect(window.bounds());
  renderTree(window, canvas, scale, texts, false, drawViews);
  if (statusBar.visible) {
    if (texts) {
      canvas.setTextObserver([texts](const DrawnText& t) { texts->push_back(t); });
    }
    drawStatusBar(canvas, statusBar, statusBar.networkActivity);
    canvas.setTextObserver({});
  }
}

std::shared_ptr<graphics::Image> Compositor::snapshot(View& view) {
  Rect b = view.bounds();
  if (b.width() <= 0 || b.height() <= 0) return nullptr;
  double scale = graphics::screenScale();
  graphics::ImageContext context(b.size, scale);
  auto& canvas = context.canvas();
  canvas.translate(-b.minX(), -b.minY());
  renderTree(view, canvas, scale, nullptr, false);
  return context.image();
}

bool Compositor::needsFrame() {
  return View::screenChanged() || AnimationSystem::hasAnimationsInFlight() ||
         Application::sharedApplication().isNetworkActivityIndicatorVisible();
}

void Compositor::frameDrawn() { View::clearScreenChanged(); }

}  // namespace kit::ui
