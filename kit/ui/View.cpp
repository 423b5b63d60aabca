/*
 * Keeps the view tree, lays it out, draws views' content and routes touches. Position, bounds,
 * opacity and transform live in the layer, and the geometry calls read and write them there.
 * Adding and removing go through setSuperview, which notifies the whole moved subtree. Drawing is
 * lazy: setNeedsDisplay marks a view, and renderContentIfNeeded later runs drawRect into its
 * backing store. Hit tests and point conversions share transformToWindow, so they agree on where a
 * view lies.
 */
#include "kit/ui/View.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/Window.h"

namespace kit::ui {

using graphics::AffineTransform;
using graphics::Point;
using graphics::Rect;
using graphics::Size;

namespace {
// Starts true so that the first frame counts as changed.
bool gScreenChanged = true;
std::uint64_t gScreenChangeCount = 1;
std::uint64_t gNextSerial = 1;
}


std::string demangledClassName(const std::type_info& info) {
  int status = 0;
  char* name = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string full = (status == 0 && name) ? name : info.name();
  // The demangler allocates the name with malloc, so it must be freed here; free accepts the null
  // of a failed call.
  std::free(name);
  auto colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

void View::markScreenChanged() {
  gScreenChanged = true;
  ++gScreenChangeCount;
}
std::uint64_t View::screenChangeCount() { return gScreenChangeCount; }
bool View::screenChanged() { return gScreenChanged; }
void View::clearScreenChanged() { gScreenChanged = false; }

View::View() : _layer(std::make_shared<Layer>(this)), _serial(gNextSerial++) {}

View::View(Rect frame) : View() { setFrame(frame); }

View::~View() {
  AnimationSystem::viewDestroyed(this);
  // A subview held elsewhere outlives this view, and its plain superview pointer would dangle.
  for (auto& sub : _subviews) sub->_superview = nullptr;
  markScreenChanged();
}

std::string View::className() const { return demangledClassName(typeid(*this)); }

Rect View::frame() const {
  Rect b = bounds();
  Point c = center();
  // Centred on the origin so that the transform turns and scales about the view's centre; the
  // offset then moves the result into the superview.
  Rect local(-b.width() / 2, -b.height() / 2, b.width(), b.height());
  AffineTransform t = transform();
  Rect r = t.isIdentity() ? local : t.apply(local);
  return r.offset(c.x, c.y);
}

void View::setFrame(Rect frame) {
  Rect f = frame.standardized();
  Size oldSize = bounds().size;
  _layer->setPosition({f.midX(), f.midY()});
  Rect b = bounds();
  // The size goes into the bounds untransformed and the bounds origin is kept. Under a scale of 2,
  // a frame set 100 wide therefore reads back 200 wide.
  _layer->setBounds(Rect(b.origin, f.size));
  if (oldSize != f.size) resizeSubviews(oldSize);
}

void View::setBounds(Rect b) {
  Size oldSize = bounds().size;
  _layer->setBounds(b);
  if (oldSize != b.size) resizeSubviews(oldSize);
}

void View::resizeSubviews(Size oldSize) {
  // Growing from an empty size leaves the subviews as they were placed, since there are no old
  // proportions to share by.
  if (oldSize.width == 0 && oldSize.height == 0) return;
  Size now = bounds().size;
  double dw = now.width - oldSize.width, dh = now.height - oldSize.height;
  for (auto& sub : _subviews) {
    int m = sub->_autoresizingMask;
    if (m == 0) continue;
    Rect f = sub->frame();
    // Splits one axis's change among the flexible parts in proportion to their old lengths. With a
    // change of 20, a flexible left margin of 10 and a flexible width of 30, the margin gains 5
    // and the width 15.
    auto share = [](double delta, bool a, bool b, bool c, double va, double vb, double vc, double* oa, double* ob,
                     double* oc) {
      double total = (a ? va : 0) + (b ? vb : 0) + (c ? vc : 0);
      int n = int(a) + int(b) + int(c);
      *oa = *ob = *oc = 0;
      if (n == 0) return;
      // No positive length to divide by: the flexible parts take equal shares.
      if (total <= 0) {
        if (a) *oa = delta / n;
        if (b) *ob = delta / n;
        if (c) *oc = delta / n;
        return;
      }
      if (a) *oa = delta * va / total;
      if (b) *ob = delta * vb / total;
      if (c) *oc = delta * vc / total;
    };
    double l, w, r, t, h, btm;
    share(dw, m & ViewAutoresizingFlexibleLeftMargin, m & ViewAutoresizingFlexibleWidth,
          m & ViewAutoresizingFlexibleRightMargin, f.minX(), f.width(), oldSize.width - f.maxX(), &l, &w, &r);
    share(dh, m & ViewAutoresizingFlexibleTopMargin, m & ViewAutoresizingFlexibleHeight,
          m & ViewAutoresizingFlexibleBottomMargin, f.minY(), f.height(), oldSize.height - f.maxY(), &t, &h, &btm);
    sub->setFrame(Rect(f.minX() + l, f.minY() + t, f.width() + w, f.height() + h));
  }
}

void View::setTransform(const AffineTransform& t) { _layer->setTransform(graphics::Transform3D::fromAffine(t)); }

void View::setHidden(bool hidden) {
  _hidden = hidden;
  markScreenChanged();
}

void View::setBackgroundColor(graphics::Color color) {
  _backgroundColor = color;
  markScreenChanged();
}

void View::setSuperview(View* superview) {
  _superview = superview;
  propagateWindowChange();
}

void View::propagateWindowChange() {
  didMoveToWindow();
  for (auto& sub : _subviews) sub->propagateWindowChange();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, _subviews.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
  if (!view || view.get() == this) return;
  auto keep = view;
  if (view->_superview) {
    auto& siblings = view->_superview->_subviews;
    auto it = std::find(siblings.begin(), siblings.end(), view);
    if (it != siblings.end()) {
      // Erasing an earlier sibling shifts the target down by one. Moving A to index 2 in A, B, C
      // gives index 1 after the erase, hence B, A, C.
      if (view->_superview == this && static_cast<std::size_t>(it - siblings.begin()) < index) --index;
      siblings.erase(it);
    }
  }
  index = std::min(index, _subviews.size());
  _subviews.insert(_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->setSuperview(this);
  markScreenChanged();
}

void View::removeFromSuperview() {
  if (!_superview) return;
  auto keep = shared_from_this();  // the parent may hold the last reference
  auto& siblings = _superview->_subviews;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
  setSuperview(nullptr);
  markScreenChanged();
}

void View::bringSubviewToFront(View* view) {
  auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](auto& s) { return s.get() == view; });
  if (it == _subviews.end()) return;
  // The copy keeps the view alive between the erase and the push. Its superview stays the same, so
  // didMoveToWindow is not called.
  auto keep = *it;
  _subviews.erase(it);
  _subviews.push_back(keep);
  markScreenChanged();
}

Window* View::window() const {
  const View* v = this;
  while (v->_superview) v = v->_superview;
  // Null when the topmost ancestor is not a Window, as in a detached tree.
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

bool View::isDescendantOf(const View* ancestor) const {
  for (const View* v = this; v; v = v->_superview) {
    if (v == ancestor) return true;
  }
  return false;
}

void View::setNeedsDisplay() {
  _needsDisplay = true;
  ++_contentVersion;
  markScreenChanged();
}

// Reaching the base method tells renderContentIfNeeded to drop the store, so an override that
// draws must not call it.
void View::drawRect(Rect) { _drawsNothing = true; }

namespace {
std::uint64_t gRedrawCount = 0;
}

void View::setEveryViewNeedsDisplay() {
  // Views compare this count with the one they last drew at, which reaches detached views without
  // walking any tree.
  ++gRedrawCount;
  markScreenChanged();
}

bool View::contentIsCurrent(double scale) const {
  if (_needsDisplay || _drawnRedrawCount != gRedrawCount) return false;
  Size size = bounds().size;
  if (_drawsNothing || !wantsBackingStore() || size.width <= 0 || size.height <= 0) return true;
  return _backingStore && _backingStore->scale == scale && _backingStore->size == size;
}

void View::renderContentIfNeeded(double scale) {
  Size size = bounds().size;
  bool fits = _backingStore && _backingStore->scale == scale && _backingStore->size == size;
  if (!_needsDisplay && (fits || _drawsNothing) && _drawnRedrawCount == gRedrawCount) return;
  // Cleared before drawing, so a setNeedsDisplay made inside drawRect still asks for another pass.
  _needsDisplay = false;
  _drawnRedrawCount = gRedrawCount;
  if (!wantsBackingStore() || size.width <= 0 || size.height <= 0) {
    _backingStore.reset();
    return;
  }
  ++_contentVersion;
  if (!fits) {
    _backingStore = std::make_unique<BackingStore>();
    _backingStore->context = std::make_unique<graphics::ImageContext>(size, scale);
    _backingStore->scale = scale;
    _backingStore->size = size;
  } else {
    _backingStore->context->clear();
  }
  // Reset so that only this run of drawRect decides whether a store is needed.
  _drawsNothing = false;
  auto& canvas = _backingStore->context->canvas();
  _backingStore->texts.clear();
  auto* texts = &_backingStore->texts;
  canvas.setTextObserver([texts](const graphics::DrawnText& t) { texts->push_back(t); });
  {
    graphics::CanvasStateSaver saver(canvas);
    Rect b = bounds();
    // Puts the bounds origin at the store's corner: with bounds starting at y 40, content at y 40
    // lands on the top row.
    canvas.translate(-b.minX(), -b.minY());
    GraphicsContextScope scope(canvas);
    drawRect(b);
  }
  // The observer holds a pointer into the store's texts, so it is removed once the drawing is
  // done.
  canvas.setTextObserver({});
  if (_drawsNothing) {
    _backingStore.reset();
    return;
  }
  // Drawn in place: the store's image is its own pixels, not a copy taken after every redraw.
  _backingStore->image = _backingStore->context->liveImage();
}

void View::discardBackingStore() {
  _backingStore.reset();
  _needsDisplay = true;
  ++_contentVersion;
}

bool View::pointInside(Point p) const { return bounds().contains(p); }

View* View::hitTest(Point p) {
  if (_hidden || !_userInteractionEnabled || alpha() < 0.01) return nullptr;
  // A subview sticking out of its parent cannot be hit there, because the parent's own test fails
  // first.
  if (!pointInside(p)) return nullptr;
  // Walk a copy: a hit test never changes the tree, but keep it safe all the same.
  auto subs = _subviews;
  // Later subviews lie in front, so they are asked first.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    View* sub = it->get();
    Point q = sub->convertPointFromView(p, this);
    if (View* hit = sub->hitTest(q)) return hit;
  }
  return this;
}

AffineTransform View::transformToWindow() const {
  // Maps this view's bounds coordinates to the root's.
  AffineTransform m;
  // Stops at the root, whose own centre and transform are left out: the root's bounds coordinates
  // are the window's.
  for (const View* v = this; v->_superview; v = v->_superview) {
    Rect b = v->bounds();
    Point c = v->center();
    // Bounds centre to origin, then the transform, then out to the centre in the superview.
    // Untransformed bounds of 100 by 50 from the origin, centred at (200, 100), take (0, 0) to
    // (150, 75).
    AffineTransform local = AffineTransform::makeTranslation(-(b.minX() + b.width() / 2), -(b.minY() + b.height() / 2))
                                .concat(v->transform())
                                .concat(AffineTransform::makeTranslation(c.x, c.y));
    m = m.concat(local);
  }
  return m;
}

// Goes by way of the root's coordinates, so both views must be in the same tree for the result to
// mean anything.
Point View::convertPointToView(Point p, const View* view) const {
  Point inWindow = transformToWindow().apply(p);
  if (!view) return inWindow;
  return view->transformToWindow().inverted().apply(inWindow);
}

Point View::convertPointFromView(Point p, const View* view) const {
  Point inWindow = view ? view->transformToWindow().apply(p) : p;
  return transformToWindow().inverted().apply(inWindow);
}

void View::touchesBegan(const TouchSet& t, const Event* e) {
  // Climbs until an override handles the touch without calling the base, or the root drops it.
  if (_superview) _superview->touchesBegan(t, e);
}
void View::touchesMoved(const TouchSet& t, const Event* e) {
  if (_superview) _superview->touchesMoved(t, e);
}
void View::touchesEnded(const TouchSet& t, const Event* e) {
  if (_superview) _superview->touchesEnded(t, e);
}
void View::touchesCancelled(const TouchSet& t, const Event* e) {
  if (_superview) _superview->touchesCancelled(t, e);
}

Point Touch::locationInView(const View* v) const {
  if (!v) return locationInWindow;
  return v->convertPointFromView(locationInWindow, nullptr);
}

}  // namespace kit::ui
