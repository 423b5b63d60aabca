#include "kit/ui/Compositor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/foundation/Clock.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/graphics/OffscreenCanvas.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/StatusBarPainter.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::ui {

using graphics::AffineTransform;
using graphics::Canvas;
using graphics::Color;
using graphics::DrawnText;
using graphics::Rect;

namespace {

// How far a turning face's edges lean out of its container (see drawFlip).
constexpr double kFlipSkew = 0.12;

// How far a flip's time has run, 0 to 1.
double flipTime(const AnimationGroup& group) {
  double now = foundation::Clock::current().now();
  double p = group.duration > 0 ? (now - group.begin) / group.duration : 1.0;
  return std::clamp(p, 0.0, 1.0);
}

double flipProgress(const AnimationGroup& group) { return applyCurve(AnimationCurve::EaseInOut, flipTime(group)); }

// The area a flip on a container of bounds B may draw: the skew lifts and drops its edges.
Rect flipArea(Rect b) { return b.inset(0, -(kFlipSkew * b.width() / 2 + 1)); }

// How a flip stands at this moment: the face that shows, narrowed and leaning how, shaded how much.
// The one rule for a flip's look, whether the picture draws it or a stage turns it.
struct FlipPose {
  const graphics::Image* face = nullptr;
  double squeeze = 1;
  double skew = 0;
  double shade = 0;
};

FlipPose flipPose(const AnimationGroup& group, double time) {
  double angle = applyCurve(AnimationCurve::EaseInOut, time) * std::numbers::pi;
  bool firstHalf = angle < std::numbers::pi / 2;
  FlipPose pose;
  pose.face = firstHalf ? group.before.get() : group.after.get();
  // Turning about the vertical axis, seen from the front: the face narrows to an edge and widens again.
  pose.squeeze = std::max(std::fabs(std::cos(angle)), 0.001);
  bool fromLeft = group.transition == AnimationTransition::FlipFromLeft;
  // A touch of perspective: the receding edge drops a little, the other rises.
  pose.skew = (firstHalf == fromLeft ? 1 : -1) * kFlipSkew * std::sin(angle);
  double shade = 0.55 * (1 - std::fabs(std::cos(angle)));
  pose.shade = shade > 0.01 ? shade : 0;
  return pose;
}

void drawFlip(AnimationGroup& group, Canvas& canvas, Rect b) {
  FlipPose pose = flipPose(group, flipTime(group));
  graphics::CanvasStateSaver saver(canvas);
  canvas.translate(b.midX(), b.midY());
  canvas.concat(AffineTransform{pose.squeeze, pose.skew, 0, 1, 0, 0});
  Rect centred(-b.width() / 2, -b.height() / 2, b.width(), b.height());
  canvas.drawImageInRect(pose.face, centred);
  if (pose.shade > 0) {
    canvas.setFillColor(Color::colorWithWhite(0, pose.shade));
    canvas.fillRect(centred);
  }
}

// The course of a flip on a container of bounds B, drawn by CTM (from B's coordinates to the
// window) at ALPHA, for a stage to play: both faces, keyed as drawFlip draws them.
FlipPlan stagedFlip(AnimationGroup& group, Rect b, const AffineTransform& ctm, double alpha) {
  FlipPlan plan;
  plan.flip = &group;
  plan.begin = group.begin;
  plan.duration = group.duration;
  int steps = std::clamp(static_cast<int>(std::ceil(group.duration * 60 - 1e-9)), 1, 600);
  for (const graphics::Image* picture : {group.before.get(), group.after.get()}) {
    FlipTrack track;
    track.picture = picture;
    track.size = b.size;
    for (int i = 0; i <= steps; ++i) {
      double at = static_cast<double>(i) / steps;
      FlipPose pose = flipPose(group, at);
      FlipKey key;
      key.at = at;
      // About the container's centre, from the picture's top left.
      key.transform = AffineTransform::makeTranslation(-b.width() / 2, -b.height() / 2)
                          .concat(AffineTransform{pose.squeeze, pose.skew, 0, 1, 0, 0})
                          .concat(AffineTransform::makeTranslation(b.midX(), b.midY()))
                          .concat(ctm);
      key.alpha = pose.face == picture ? alpha : 0;
      key.shade = pose.shade;
      track.keys.push_back(key);
    }
    plan.faces.push_back(std::move(track));
  }
  return plan;
}

// The geometry a layer is drawn with, as renderTree applies it: from the layer's bounds
// coordinates to its superview's.
AffineTransform ownGeometry(Layer& layer) {
  Rect b = layer.presentationBounds();
  auto pos = layer.presentationPosition();
  AffineTransform m = AffineTransform::makeTranslation(pos.x, pos.y);
  auto t = layer.presentationTransform().affine();
  if (!t.isIdentity()) m = t.concat(m);
  return AffineTransform::makeTranslation(-b.width() / 2 - b.minX(), -b.height() / 2 - b.minY()).concat(m);
}

// A flip that is turning a container around VIEW, which the container does not hold itself (an
// overlay in the window, on behalf of a view inside the container), or nullptr.
AnimationGroup* flipTurningOverlay(const View& view) {
  const View* target = view.overlaidView();
  if (!target) return nullptr;
  for (const View* v = target; v; v = v->superview()) {
    auto* flip = AnimationSystem::transitionFor(v);
    if (flip && flip->begin >= 0 && !view.isDescendantOf(v)) return flip;
  }
  return nullptr;
}

// How a tree is drawn. CULL, in window points: views that do not meet it are not drawn (their
// subviews still may be). Without DRAWVIEWS no backing store is redrawn. With MODEL the views
// stand as the model has them, where running animations will leave them, rather than as they
// show at this moment.
struct TreePass {
  double scale = 1;
  std::vector<DrawnText>* texts = nullptr;
  const Rect* cull = nullptr;
  bool drawViews = true;
  bool model = false;
  bool overlaysTurn = true;  // an overlay of a view a flip turns is left to the flip's pictures
  const std::vector<const View*>* staged = nullptr;  // containers whose flips turn on the stage
};

void renderTree(View& view, Canvas& canvas, const TreePass& pass, bool applyOwnGeometry) {
  if (view.isHidden()) return;
  // A flip draws the overlays of what it turns in its pictures (Compositor::snapshot).
  if (pass.overlaysTurn && flipTurningOverlay(view)) return;
  Layer& layer = view.layer();
  double opacity = !applyOwnGeometry ? 1.0 : pass.model ? layer.opacity() : layer.presentationOpacity();
  if (opacity < 0.002) return;
  graphics::CanvasStateSaver saver(canvas);
  Rect b = pass.model ? layer.bounds() : layer.presentationBounds();
  if (applyOwnGeometry) {
    auto pos = pass.model ? layer.position() : layer.presentationPosition();
    canvas.translate(pos.x, pos.y);
    auto t = (pass.model ? layer.transform() : layer.presentationTransform()).affine();
    if (!t.isIdentity()) canvas.concat(t);
    canvas.translate(-b.width() / 2 - b.minX(), -b.height() / 2 - b.minY());
  }
  if (opacity < 1.0) canvas.setAlpha(canvas.alpha() * opacity);

  auto* flip = AnimationSystem::transitionFor(&view);
  if (flip && flip->begin < 0) flip = nullptr;
  bool drawn = !pass.cull || canvas.currentTransform().apply(flip ? flipArea(b) : b).intersects(*pass.cull);
  if (drawn) {
    Color bg = view.backgroundColor();
    if (bg.alpha > 0) {
      canvas.setFillColor(bg);
      canvas.fillRect(b);
    }
    if (pass.drawViews) view.renderContentIfNeeded(pass.scale);
    if (auto* store = view.backingStore()) {
      canvas.drawImageInRect(store->image.get(), b);
      if (pass.texts) {
        AffineTransform ctm = canvas.currentTransform();
        for (auto text : store->texts) {
          text.rect = ctm.apply(text.rect.offset(b.minX(), b.minY()));
          text.layoutRect = ctm.apply(text.layoutRect.offset(b.minX(), b.minY()));
          pass.texts->push_back(std::move(text));
        }
      }
    }
  }
  if (flip) {
    bool onStage = pass.staged && std::find(pass.staged->begin(), pass.staged->end(), &view) != pass.staged->end();
    if (drawn && !onStage) drawFlip(*flip, canvas, b);
    return;
  }
  auto subviews = view.subviews();
  for (auto& sub : subviews) renderTree(*sub, canvas, pass, true);
}

PixelRect outerPixels(Rect r, double scale) {
  double x0 = std::floor(r.minX() * scale) - 1, y0 = std::floor(r.minY() * scale) - 1;
  double x1 = std::ceil(r.maxX() * scale) + 1, y1 = std::ceil(r.maxY() * scale) + 1;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    return {-1000000, -1000000, 2000000, 2000000};  // nowhere sensible: damage everything
  }
  auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
  return {clampInt(x0), clampInt(y0), clampInt(x1) - clampInt(x0), clampInt(y1) - clampInt(y0)};
}

PixelRect innerPixels(Rect r, double scale) {
  double x0 = std::ceil(r.minX() * scale), y0 = std::ceil(r.minY() * scale);
  double x1 = std::floor(r.maxX() * scale), y1 = std::floor(r.maxY() * scale);
  if (!(x1 > x0 && y1 > y0) || std::fabs(x0) > 1e6 || std::fabs(y0) > 1e6 || std::fabs(x1) > 1e6 ||
      std::fabs(y1) > 1e6) {
    return {};
  }
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

PixelRect intersect(PixelRect a, PixelRect b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect unite(PixelRect a, PixelRect b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool contains(PixelRect outer, PixelRect inner) {
  return !outer.isEmpty() && inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

long long area(PixelRect r) { return r.isEmpty() ? 0 : static_cast<long long>(r.width) * r.height; }

// A flip met on the way through the tree.
struct TurningFlip {
  View* container = nullptr;
  AnimationGroup* group = nullptr;
  AffineTransform ctm;
  double alpha = 1;
};

// Lists what every visible layer shows, in drawing order, keyed by the view's serial number, and the
// flips that turn. Brings each backing store up to date on the way, so the list says which drawing
// each one shows.
void collect(View& view, double scale, double storeScale, const AffineTransform& parent, double parentAlpha,
             bool applyOwnGeometry, std::unordered_map<std::uint64_t, Compositor::Shown>& out,
             std::vector<TurningFlip>& flips) {
  if (view.isHidden()) return;
  Layer& layer = view.layer();
  double opacity = applyOwnGeometry ? layer.presentationOpacity() : 1.0;
  if (opacity < 0.002) return;
  AffineTransform ctm = applyOwnGeometry ? ownGeometry(layer).concat(parent) : parent;
  double alpha = parentAlpha * std::min(opacity, 1.0);
  Rect b = layer.presentationBounds();
  auto* flip = AnimationSystem::transitionFor(&view);
  if (flip && flip->begin < 0) flip = nullptr;
  if (flipTurningOverlay(view)) return;

  view.renderContentIfNeeded(storeScale);
  Compositor::Shown shown;
  shown.ctm = ctm;
  shown.alpha = alpha;
  shown.background = view.backgroundColor();
  shown.content = view.contentVersion();
  shown.store = view.backingStore() != nullptr;
  shown.order = out.size();
  shown.flip = flip ? flipProgress(*flip) : -1;
  bool drawsAnything = shown.background.alpha > 0 || shown.store || flip;
  if (drawsAnything) {
    shown.box = outerPixels(ctm.apply(flip ? flipArea(b) : b), scale);
    bool upright = ctm.b == 0 && ctm.c == 0;
    if (upright && alpha >= 1 && shown.background.alpha >= 1 && !flip) shown.opaqueBox = innerPixels(ctm.apply(b), scale);
  }
  out[view.serial()] = shown;
  if (flip) {
    flips.push_back({&view, flip, ctm, alpha});
    return;  // the container's subviews are not drawn while it turns
  }
  for (auto& sub : view.subviews()) collect(*sub, scale, storeScale, ctm, alpha, true, out, flips);
}

bool sameShown(const Compositor::Shown& a, const Compositor::Shown& b) {
  return a.box == b.box && a.ctm == b.ctm && a.alpha == b.alpha && a.background == b.background &&
         a.content == b.content && a.store == b.store && a.order == b.order && a.flip == b.flip;
}

// Adds R to the damage, merging it with rectangles it meets; too many pieces become their union.
void addDamage(std::vector<PixelRect>& damage, PixelRect r, PixelRect screen) {
  r = intersect(r, screen);
  if (r.isEmpty()) return;
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = damage.begin(); it != damage.end(); ++it) {
      PixelRect u = unite(*it, r);
      // Pieces that meet or touch, or whose union wastes little, are drawn as one.
      bool touch = !intersect(*it, {r.x - 1, r.y - 1, r.width + 2, r.height + 2}).isEmpty();
      if (touch || area(u) <= (area(*it) + area(r)) * 5 / 4) {
        r = u;
        damage.erase(it);
        merged = true;
        break;
      }
    }
  }
  damage.push_back(r);
  constexpr std::size_t kMostPieces = 12;
  if (damage.size() > kMostPieces) {
    PixelRect all;
    for (auto& d : damage) all = unite(all, d);
    damage.assign(1, all);
  }
}

bool coveredByOpaque(PixelRect r, const std::unordered_map<std::uint64_t, Compositor::Shown>& shown) {
  for (auto& [serial, s] : shown) {
    if (contains(s.opaqueBox, r)) return true;
  }
  return false;
}

// Canvases for flips' pictures, kept between flips. A screen-sized canvas is slow to make (a browser
// on a phone's CPU takes over a tenth of a second for its pixels), and a flip needs two at its
// start, in the task that builds what it turns to; kept, they are cleared instead. A picture hands
// its canvas back when the last holder of its Image lets go (the flip's end). At most kSpare wait.
constexpr std::size_t kSpareCanvases = 2;

struct SpareCanvases {
  std::vector<std::unique_ptr<graphics::ImageContext>> spare;
};

SpareCanvases& spareCanvases() {
  static auto* canvases = new SpareCanvases;  // never destroyed: a picture may come back at exit
  return *canvases;
}

bool fits(const graphics::ImageContext& context, graphics::Size size, double scale) {
  return context.size() == size && context.scale() == scale;
}

std::unique_ptr<graphics::ImageContext> takeCanvas(graphics::Size size, double scale) {
  auto& spare = spareCanvases().spare;
  for (auto it = spare.begin(); it != spare.end(); ++it) {
    if (!fits(**it, size, scale)) continue;
    auto context = std::move(*it);
    spare.erase(it);
    context->clear();
    return context;
  }
  return std::make_unique<graphics::ImageContext>(size, scale);
}

void giveBack(std::unique_ptr<graphics::ImageContext> context) {
  auto& spare = spareCanvases().spare;
  spare.push_back(std::move(context));
  if (spare.size() > kSpareCanvases) spare.erase(spare.begin());
}

// A picture drawn in a canvas of its own, which goes back to the spares with the picture's last holder.
struct Picture {
  std::unique_ptr<graphics::ImageContext> context;
  std::shared_ptr<graphics::Image> image;
  ~Picture() {
    image.reset();
    giveBack(std::move(context));
  }
};

// The compositors whose flips turn on a stage.
std::vector<const Compositor*>& stagedCompositors() {
  static auto* list = new std::vector<const Compositor*>;  // never destroyed: compositors may outlive statics
  return *list;
}

// Whether a container drawn by CTM at ALPHA over B stands upright, unscaled and opaque over the whole
// screen of PIXELWIDTH x PIXELHEIGHT pixels at SCALE.
bool coversScreen(const AffineTransform& ctm, double alpha, Rect b, double scale, int pixelWidth, int pixelHeight) {
  Rect onScreen = ctm.apply(b);
  return alpha >= 1 && ctm.a == 1 && ctm.d == 1 && ctm.b == 0 && ctm.c == 0 && std::fabs(onScreen.minX()) < 1e-6 &&
         std::fabs(onScreen.minY()) < 1e-6 && std::fabs(onScreen.width() * scale - pixelWidth) < 1 &&
         std::fabs(onScreen.height() * scale - pixelHeight) < 1;
}

StatusBarPainter& sharedStatusBar() {
  static StatusBarPainter painter;
  return painter;
}

void drawStatusBar(Canvas& canvas, StatusBarPainter& painter, std::vector<DrawnText>* texts) {
  auto picture = painter.picture();
  if (!picture) return;
  canvas.drawImageInRect(picture.get(), StatusBarPainter::strip());
  if (texts) texts->insert(texts->end(), painter.texts().begin(), painter.texts().end());
}

}  // namespace

Compositor::Compositor() : _statusBar(std::make_unique<StatusBarPainter>()) {}
Compositor::~Compositor() { setFlipStage(nullptr); }

void Compositor::setFlipStage(FlipStage* stage) {
  _flipStage = stage;
  auto& staged = stagedCompositors();
  std::erase(staged, this);
  if (stage) staged.push_back(this);
}

bool Compositor::showsAtRest(const View& container) const {
  if (!_flipStage || !_valid || _seenChange != View::screenChangeCount() || AnimationSystem::hasAnimationsInFlight()) {
    return false;
  }
  auto was = _last.find(container.serial());
  return was != _last.end() && was->second.flip < 0 &&
         coversScreen(was->second.ctm, was->second.alpha, container.layer().presentationBounds(), _scale, _width,
                      _height);
}

bool Compositor::screenShowsAtRest(const View& container) {
  const auto& staged = stagedCompositors();
  return std::any_of(staged.begin(), staged.end(), [&](const Compositor* c) { return c->showsAtRest(container); });
}

std::vector<PixelRect> Compositor::composeFrame(Window* window, Canvas& canvas, int pixelWidth, int pixelHeight,
                                                double scale, const StatusBar& statusBar, double storeScale) {
  if (!(storeScale > 0)) storeScale = scale;
  double now = foundation::Clock::current().now();
  bool barChanged = _statusBar->update(statusBar, now, storeScale);
  bool whole = !_valid || pixelWidth != _width || pixelHeight != _height || scale != _scale;
  const bool kept = !whole;  // the picture shows what the last frame drew
  auto* keptCanvas = dynamic_cast<graphics::OffscreenCanvas*>(&canvas);  // a picture that can be handed on
  std::uint64_t change = View::screenChangeCount();
  if (!whole && !barChanged && change == _seenChange && !AnimationSystem::hasAnimationsInFlight()) return {};
  const std::uint64_t pictured = _seenChange;  // the changes the picture shows
  _seenChange = change;

  std::unordered_map<std::uint64_t, Shown> shown;
  shown.reserve(_last.size() + 8);
  std::vector<TurningFlip> flips;
  if (window) collect(*window, scale, storeScale, AffineTransform{}, 1.0, false, shown, flips);

  // Flips the stage turns: those that nothing is drawn over (what is drawn later, the status bar).
  // The picture shows what lies under them, the same in every frame of the turn.
  PixelRect screen{0, 0, pixelWidth, pixelHeight};
  std::vector<const View*> staged;
  bool screenTurns = false;  // a staged flip's face is the screen's picture: nothing is drawn in it
  if (_flipStage) {
    std::vector<FlipPlan> plans;
    std::vector<ScreenFace> screenFaces;
    for (auto& f : flips) {
      Shown& s = shown[f.container->serial()];
      bool covered = statusBar.visible && !intersect(s.box, outerPixels(StatusBarPainter::strip(), scale)).isEmpty();
      for (auto& [serial, other] : shown) {
        if (covered) break;
        covered = other.order > s.order && !intersect(other.box, s.box).isEmpty();
      }
      if (covered) continue;
      Rect b = f.container->layer().presentationBounds();
      auto known = std::find_if(_screenFaces.begin(), _screenFaces.end(), [&](const ScreenFace& face) {
        return face.flip == f.group && face.begin == f.group->begin;
      });
      bool screenFace = known != _screenFaces.end();
      graphics::Color under = screenFace ? known->under : Color::blackColor();
      if (!screenFace && !whole) {
        // The picture shows the first face as it stands: the flip starts from the container at rest
        // in the last frame, drawn with every change made up to the first face's picture and nothing
        // moving then, upright, unscaled and opaque over the whole screen; and under it lies one
        // colour (a backdrop's, or the black ground), which the stage shows while the screen turns.
        auto was = _last.find(f.container->serial());
        screenFace = f.group->beforeStill && f.group->beforeChange == pictured && was != _last.end() &&
                     was->second.flip < 0 && coversScreen(f.ctm, f.alpha, b, scale, pixelWidth, pixelHeight);
        std::size_t underOrder = 0;
        for (auto& [serial, other] : shown) {
          if (!screenFace) break;
          if (serial == f.container->serial() || (other.background.alpha == 0 && !other.store)) continue;
          screenFace = !other.store && other.background.alpha >= 1 && other.alpha >= 1 &&
                       contains(other.opaqueBox, screen);
          if (screenFace && other.order >= underOrder) {
            underOrder = other.order;
            under = other.background;
          }
        }
      }
      // The screen turns as it stands: the first face's picture is the screen's own, no copy.
      if (screenFace && f.group->beforeOnScreen && !f.group->before && keptCanvas) {
        f.group->before = keptCanvas->liveImage();
      }
      s.flip = kStaged;
      staged.push_back(f.container);
      plans.push_back(stagedFlip(*f.group, b, f.ctm, f.alpha));
      if (screenFace) {
        plans.back().faces[0].screen = true;
        plans.back().faces[0].under = under;
        screenFaces.push_back({f.group, f.group->begin, under});
        screenTurns = true;
      }
    }
    // A flip that turned the screen's picture has ended: the picture is drawn whole again.
    for (const ScreenFace& was : _screenFaces) {
      whole = whole || std::none_of(screenFaces.begin(), screenFaces.end(), [&](const ScreenFace& face) {
                return face.flip == was.flip && face.begin == was.begin;
              });
    }
    _screenFaces = std::move(screenFaces);
    _flipStage->showFlips(plans);
  }

  // A flip whose first picture was left to the screen but that does not turn it as it stands (drawn
  // over, or no plain colour under it): a copy of the picture before this frame draws in it, which
  // shows the container as it stood. Had the picture been lost meanwhile, the container as it is.
  for (auto& f : flips) {
    if (!f.group->beforeOnScreen || f.group->before) continue;
    bool shown = kept && keptCanvas && f.group->beforeChange == pictured;
    f.group->before = shown ? keptCanvas->makeImage() : snapshot(*f.container);
  }

  std::vector<PixelRect> damage;
  if (whole) {
    damage.push_back(screen);
  } else {
    for (auto& [serial, current] : shown) {
      auto it = _last.find(serial);
      if (it != _last.end() && sameShown(it->second, current)) continue;
      if (it != _last.end()) addDamage(damage, it->second.box, screen);
      addDamage(damage, current.box, screen);
    }
    for (auto& [serial, then] : _last) {
      if (!shown.count(serial)) addDamage(damage, then.box, screen);
    }
    if (barChanged) addDamage(damage, outerPixels(StatusBarPainter::strip(), scale), screen);
  }
  _last = std::move(shown);
  _width = pixelWidth;
  _height = pixelHeight;
  _scale = scale;
  _valid = true;
  if (screenTurns) return {};  // the stage turns the picture as it stands

  for (const PixelRect& r : damage) {
    graphics::CanvasStateSaver saver(canvas);
    Rect clip(r.x / scale, r.y / scale, r.width / scale, r.height / scale);
    canvas.clipToRect(clip);
    // Under opaque content the black ground would only be painted over.
    if (!coveredByOpaque(r, _last)) {
      canvas.setFillColor(Color::blackColor());
      canvas.fillRect(clip);
    }
    if (window) renderTree(*window, canvas, TreePass{.scale = storeScale, .cull = &clip, .staged = &staged}, false);
    if (statusBar.visible) drawStatusBar(canvas, *_statusBar, nullptr);
  }
  return damage;
}

void Compositor::render(Window& window, Canvas& canvas, double scale, const StatusBar& statusBar,
                        std::vector<DrawnText>* texts, bool drawViews) {
  graphics::CanvasStateSaver saver(canvas);
  canvas.setFillColor(Color::blackColor());
  canvas.fillRect(window.bounds());
  renderTree(window, canvas, TreePass{.scale = scale, .texts = texts, .drawViews = drawViews}, false);
  if (statusBar.visible) {
    auto& painter = sharedStatusBar();
    painter.update(statusBar, foundation::Clock::current().now(), scale);
    drawStatusBar(canvas, painter, texts);
  }
}

std::shared_ptr<graphics::Image> Compositor::snapshot(View& view, bool model) {
  Rect b = view.bounds();
  if (b.width() <= 0 || b.height() <= 0) return nullptr;
  double scale = graphics::screenScale();
  auto picture = std::make_shared<Picture>();
  picture->context = takeCanvas(b.size, scale);
  auto& canvas = picture->context->canvas();
  graphics::CanvasStateSaver clean(canvas);  // the canvas is drawn again by later pictures
  canvas.translate(-b.minX(), -b.minY());
  TreePass pass{.scale = scale, .model = model};
  renderTree(view, canvas, pass, false);
  pass.overlaysTurn = false;
  // The window's overlays for views inside this one (the keyboard's bar for a field in it) are part
  // of how it looks, drawn where they stand over it.
  if (Window* window = view.window()) {
    // From the window's coordinates to VIEW's bounds.
    auto o = view.convertPointFromView({0, 0}, nullptr), x = view.convertPointFromView({1, 0}, nullptr),
         y = view.convertPointFromView({0, 1}, nullptr);
    AffineTransform fromWindow{x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y};
    auto overlays = window->subviews();
    for (auto& overlay : overlays) {
      const View* target = overlay->overlaidView();
      if (!target || !target->isDescendantOf(&view) || overlay->isDescendantOf(&view)) continue;
      graphics::CanvasStateSaver saver(canvas);
      canvas.concat(fromWindow);
      renderTree(*overlay, canvas, pass, true);
    }
  }
  picture->image = picture->context->liveImage();
  if (!picture->image) return nullptr;
  return std::shared_ptr<graphics::Image>(picture, picture->image.get());
}

void Compositor::prepareSnapshots(View& view) {
  Rect b = view.bounds();
  if (b.width() <= 0 || b.height() <= 0) return;
  double scale = graphics::screenScale();
  auto& spare = spareCanvases().spare;
  std::erase_if(spare, [&](const auto& context) { return !fits(*context, b.size, scale); });
  while (spare.size() < kSpareCanvases) {
    auto context = std::make_unique<graphics::ImageContext>(b.size, scale);
    // A browser gives a canvas its pixels at its first drawing, not when it is made.
    context->canvas().setFillColor(Color::blackColor());
    context->canvas().fillRect(Rect(0, 0, 1, 1));
    context->clear();
    spare.push_back(std::move(context));
  }
}

namespace {
double gLastFrame = -INFINITY;
bool gInputSinceFrame = false;
}  // namespace

double Compositor::nextFrameDate(bool drawsStatusBar) {
  const double now = foundation::Clock::current().now();
  if (drawsStatusBar && Application::sharedApplication().isNetworkActivityIndicatorVisible()) return now;
  const double moving = AnimationSystem::nextFrameDate(gLastFrame);
  if (View::screenChanged() && (gInputSinceFrame || !std::isfinite(moving))) return now;
  return moving;
}

void Compositor::frameDrawn() {
  View::clearScreenChanged();
  gInputSinceFrame = false;
  gLastFrame = foundation::Clock::current().now();
}

void Compositor::noteInput() { gInputSinceFrame = true; }

}  // namespace kit::ui
