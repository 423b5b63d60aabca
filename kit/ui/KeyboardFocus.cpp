/*
 * Moves a focus ring between views by key and presses the focused one with a synthetic touch at
 * its centre. Each handled key gathers the candidates afresh from the key window's tree, so views
 * that came, moved or were covered in between are accounted for. The shared state holds the ring
 * and a weak link to the focused view, whose subview the ring becomes. The focus outlasts a hidden
 * ring, and the next arrow or Tab shows the ring again before anything moves.
 */
#include "kit/ui/KeyboardFocus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Trace.h"
#include "kit/graphics/Shapes.h"
#include "kit/ui/Application.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::ui {

using graphics::Color;
using graphics::Point;
using graphics::Rect;

namespace {

// A 40 by 30 view counts, its sides differing by 10, a quarter of 40; a 100 by 30 view does not.
bool isSquarish(Rect r) { return std::fabs(r.width() - r.height()) <= 0.25 * std::max(r.width(), r.height()); }

// The ring: a bright band with a dark edge. On squarish views (bubbles, icons) it is round and lies
// inside the view's bounds, so overlapping neighbours do not hide it; on the others it is a rounded
// rectangle just outside them, clear of what they show, and kept on the screen.
class FocusRing : public View {
 public:
  FocusRing() { setUserInteractionEnabled(false); }

  void setRound(bool round) {
    if (round == _round) return;
    _round = round;
    setNeedsDisplay();
  }

  void drawRect(Rect) override {
    auto* canvas = currentContext();
    if (!canvas) return;
    Rect b = bounds();
    double w = b.width(), h = b.height();
    bool round = _round;
    Rect ring = b;
    if (round) {
      double side = std::min(w, h);
      ring = Rect(b.midX() - side / 2, b.midY() - side / 2, side, side);
    }
    double radius = round ? ring.width() / 2 : std::min(12.0, std::min(w, h) / 2);
    canvas->setFillColor(Color::colorWithRed(0.30, 0.16, 0.0, 1));
    // The wider dark stroke goes first, so that it shows at the edge of the bright one over it.
    graphics::strokeRoundedRect(*canvas, ring, radius, 5);
    canvas->setFillColor(Color::colorWithRed(1.0, 0.80, 0.12, 1));
    graphics::strokeRoundedRect(*canvas, ring.inset(1, 1), radius - 1, 3);
  }

 private:
  bool _round = true;
};

struct Candidate {
  // A bare pointer, meant for the one key press that collected it.
  View* view;
  Rect rect;  // in window points
};

struct State {
  std::weak_ptr<View> focused;
  std::shared_ptr<FocusRing> ring;
};

State& state() {
  // Never destroyed, so the ring is not torn down among other statics at exit.
  static State* s = new State;
  return *s;
}

Rect rectInWindow(const View& view) {
  Rect b = view.bounds();
  // All four corners are converted, as a rotated view's extremes can lie at any of them; the
  // result is the upright box around it.
  Point corners[] = {{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.minX(), b.maxY()}, {b.maxX(), b.maxY()}};
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (Point c : corners) {
    Point p = view.convertPointToView(c, nullptr);
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

void collect(View& view, Window& window, std::vector<Candidate>& out) {
  // The whole subtree drops out with the view.
  if (view.isHidden() || view.alpha() < 0.01 || !view.isUserInteractionEnabled()) return;
  if (view.canBecomeFocused()) {
    Rect r = rectInWindow(view);
    Point centre{r.midX(), r.midY()};
    // A view covered at its centre is left out, since a press there would land on something else;
    // a hit on its own subview still counts.
    View* hit = window.hitTest(centre);
    if (hit && (hit == &view || hit->isDescendantOf(&view))) out.push_back({&view, r});
  }
  auto subviews = view.subviews();
  for (auto& sub : subviews) collect(*sub, window, out);
}

// In reading order: top to bottom, then left to right.
std::vector<Candidate> candidates() {
  std::vector<Candidate> out;
  if (Window* window = Window::keyWindow()) collect(*window, *window, out);
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    // Tops at 99.8 and 100.3 both round to 100 and share a row, so a tiny offset does not upset
    // the left to right order.
    double ay = std::round(a.rect.minY()), by = std::round(b.rect.minY());
    if (ay != by) return ay < by;
    return a.rect.minX() < b.rect.minX();
  });
  return out;
}

bool ringShows() {
  auto& s = state();
  return s.ring && s.ring->window() && !s.focused.expired();
}

std::string number(double v) { return std::to_string(static_cast<long>(std::lround(v))); }

void focusOn(const Candidate& c) {
  auto& s = state();
  if (!s.ring) s.ring = std::make_shared<FocusRing>();
  s.focused = c.view->shared_from_this();
  Rect b = c.view->bounds();
  bool round = isSquarish(b);
  if (!round) {
    Window* window = c.view->window();
    Rect outside = b.inset(-4, -4);
    if (window) {
      // The window's corners in the view's own coordinates; min and max below sort them, as a
      // turned view can swap them. For a 100 by 30 view at the window's origin, the ring's (-4,
      // -4, 108, 38) is cut to (0, 0, 104, 34).
      Point a = c.view->convertPointFromView({0, 0}, nullptr);
      Point z = c.view->convertPointFromView({window->bounds().maxX(), window->bounds().maxY()}, nullptr);
      double minX = std::max(outside.minX(), std::min(a.x, z.x)), maxX = std::min(outside.maxX(), std::max(a.x, z.x));
      double minY = std::max(outside.minY(), std::min(a.y, z.y)), maxY = std::min(outside.maxY(), std::max(a.y, z.y));
      outside = Rect(minX, minY, maxX - minX, maxY - minY);
    }
    b = outside;
  }
  s.ring->setRound(round);
  // Compared before setFrame overwrites the old size.
  if (s.ring->bounds().size.width != b.width() || s.ring->bounds().size.height != b.height()) s.ring->setNeedsDisplay();
  s.ring->setFrame(b);
  c.view->addSubview(s.ring);  // on top of the view's own subviews
  foundation::trace("focus", c.view->className() + " " + number(c.rect.minX()) + " " + number(c.rect.minY()) + " " +
                                 number(c.rect.width()) + " " + number(c.rect.height()));
}

enum class Direction { Left, Right, Up, Down };

// The nearest candidate whose centre lies in DIRECTION from the current one's (within 45 degrees of
// it), by the distance along the direction plus the distance across it.
const Candidate* nearest(const std::vector<Candidate>& all, const Candidate& from, Direction direction) {
  const Candidate* best = nullptr;
  double bestCost = 1e300;
  double fx = from.rect.midX(), fy = from.rect.midY();
  for (const Candidate& c : all) {
    if (c.view == from.view) continue;
    double dx = c.rect.midX() - fx, dy = c.rect.midY() - fy;
    double along = 0, across = 0;
    switch (direction) {
      case Direction::Left: along = -dx, across = std::fabs(dy); break;
      case Direction::Right: along = dx, across = std::fabs(dy); break;
      case Direction::Up: along = -dy, across = std::fabs(dx); break;
      case Direction::Down: along = dy, across = std::fabs(dx); break;
    }
    // From (100, 100) going right, a centre at (130, 110) costs 30 + 10 = 40; one at (120, 125) is
    // out, 25 across being more than 20 along.
    if (along < 1 || across > along) continue;  // within 45 degrees of the direction
    double cost = along + across;
    if (cost < bestCost) bestCost = cost, best = &c;
  }
  return best;
}

}  // namespace

bool KeyboardFocus::keyDown(KeyPress press) {
  bool arrow = press.key == Key::Left || press.key == Key::Right || press.key == Key::Up || press.key == Key::Down;
  bool tab = press.key == Key::Tab;
  bool activate = press.key == Key::Space || press.key == Key::Return;
  if (press.control || (!arrow && !tab && !activate)) return false;
  auto& s = state();
  auto all = candidates();
  auto focused = s.focused.lock();
  // A focused view that has since been hidden, covered or removed is not found, and so is not
  // valid.
  auto current = std::find_if(all.begin(), all.end(), [&](const Candidate& c) { return c.view == focused.get(); });
  bool valid = focused && current != all.end();

  if (activate) {
    // Without a visible ring the key is reported as unused, and nothing is pressed.
    if (!ringShows() || !valid) return false;
    Point centre{current->rect.midX(), current->rect.midY()};
    auto keep = focused;
    auto& app = Application::sharedApplication();
    app.touchDown(kTouchIdentifier, centre);
    app.touchUp(kTouchIdentifier, centre);
    // What the press put on the view (a bubble's bonus badge) goes under the ring.
    if (s.ring && s.ring->superview() == focused.get()) focused->bringSubviewToFront(s.ring.get());
    return true;
  }
  if (all.empty()) return false;
  if (!ringShows() || !valid) {
    // The first key only shows the ring.
    if (valid) {
      focusOn(*current);
    } else {
      focusOn(tab && press.shift ? all.back() : all.front());
    }
    return true;
  }
  if (tab) {
    std::size_t i = static_cast<std::size_t>(current - all.begin());
    std::size_t n = all.size();
    // Wraps round: of 5 views, Shift+Tab on index 0 goes to (0 + 4) % 5 = 4.
    focusOn(all[press.shift ? (i + n - 1) % n : (i + 1) % n]);
    return true;
  }
  Direction d = press.key == Key::Left    ? Direction::Left
                : press.key == Key::Right ? Direction::Right
                : press.key == Key::Up    ? Direction::Up
                                          : Direction::Down;
  // With nothing that way the ring stays put, yet the key counts as used.
  if (const Candidate* next = nearest(all, *current, d)) focusOn(*next);
  return true;
}

void KeyboardFocus::touchArrived() {
  auto& s = state();
  if (!s.ring || !s.ring->superview()) return;
  // Read before the removal, which takes the ring off its window.
  bool shown = s.ring->window() != nullptr;
  s.ring->removeFromSuperview();
  if (shown) foundation::trace("focus", "hidden");
}

View* KeyboardFocus::focusedView() { return ringShows() ? state().focused.lock().get() : nullptr; }

// Unlike touchArrived it also forgets the focused view, so the next arrow or Tab starts from an
// end of the reading order.
void KeyboardFocus::reset() {
  auto& s = state();
  if (s.ring) s.ring->removeFromSuperview();
  s.ring.reset();
  s.focused.reset();
}

}  // namespace kit::ui
