#pragma once
// The retained view tree.
//
// Ownership: a view holds its subviews (shared_ptr); the superview link is a plain pointer, valid
// while the view is in its superview. Geometry follows the phone toolkit: a view has a centre in its
// superview's coordinates, bounds of its own, and a transform about its centre; frame is derived.
//
// Drawing: a view that overrides drawRect gets a backing store at the screen's scale, drawn once and
// again only after setNeedsDisplay. The compositor blends backing stores with each layer's
// presentation opacity and transform.
//
// Touches: a touch is hit-tested once, on the model tree, when it begins (hidden views, views with an
// alpha below 0.01 and views that take no user interaction are skipped, with their subviews) and is
// delivered to that view until it ends. The default touch handlers pass the touch up to the superview.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Canvas.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/ImageContext.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Layer.h"
#include "kit/ui/Touch.h"

namespace kit::graphics {
class Image;
}  // namespace kit::graphics

namespace kit::ui {

class Window;

// Autoresizing mask bits, as the phone toolkit numbers them.
enum AutoresizingMask : int {
  ViewAutoresizingNone = 0,
  ViewAutoresizingFlexibleLeftMargin = 1,
  ViewAutoresizingFlexibleWidth = 2,
  ViewAutoresizingFlexibleRightMargin = 4,
  ViewAutoresizingFlexibleTopMargin = 8,
  ViewAutoresizingFlexibleHeight = 16,
  ViewAutoresizingFlexibleBottomMargin = 32,
};

class View : public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(graphics::Rect frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The class's own name, for traces and tests ("BubbleView").
  std::string className() const;

  graphics::Rect frame() const;
  void setFrame(graphics::Rect frame);
  graphics::Rect bounds() const { return _layer->bounds(); }
  void setBounds(graphics::Rect bounds);
  graphics::Point center() const { return _layer->position(); }
  void setCenter(graphics::Point center) { _layer->setPosition(center); }
  graphics::AffineTransform transform() const { return _layer->transform().affine(); }
  void setTransform(const graphics::AffineTransform& t);
  double alpha() const { return _layer->opacity(); }
  void setAlpha(double alpha) { _layer->setOpacity(alpha); }
  bool isHidden() const { return _hidden; }
  void setHidden(bool hidden);
  graphics::Color backgroundColor() const { return _backgroundColor; }
  void setBackgroundColor(graphics::Color color);
  bool isUserInteractionEnabled() const { return _userInteractionEnabled; }
  void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
  int autoresizingMask() const { return _autoresizingMask; }
  void setAutoresizingMask(int mask) { _autoresizingMask = mask; }
  int tag() const { return _tag; }
  void setTag(int tag) { _tag = tag; }

  Layer& layer() { return *_layer; }
  const Layer& layer() const { return *_layer; }
  std::shared_ptr<Layer> layerPtr() const { return _layer; }

  // The view tree. Adding a view that has a superview moves it. The view is kept alive for the
  // length of removeFromSuperview even when its parent held its last reference.
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
  void removeFromSuperview();
  void bringSubviewToFront(View* view);
  const std::vector<std::shared_ptr<View>>& subviews() const { return _subviews; }
  View* superview() const { return _superview; }
  Window* window() const;
  bool isDescendantOf(const View* ancestor) const;

  // Called after a view joins or leaves a window (directly or through an ancestor).
  virtual void didMoveToWindow() {}

  void setNeedsDisplay();
  bool needsDisplay() const { return _needsDisplay; }
  // Every view draws again before it is next shown, in a window or not (a picture that was drawn
  // blank has come).
  static void setEveryViewNeedsDisplay();
  // Draws the view's own content into its backing store, in its bounds' coordinates. The base draws
  // nothing (and a view that does not override it gets no backing store).
  virtual void drawRect(graphics::Rect rect);

  // Hit testing in this view's own coordinates, on the model tree.
  virtual View* hitTest(graphics::Point point);
  virtual bool pointInside(graphics::Point point) const;

  // Converts between this view's coordinates and another's (nullptr: the window's).
  graphics::Point convertPointToView(graphics::Point point, const View* view) const;
  graphics::Point convertPointFromView(graphics::Point point, const View* view) const;

  // For a view that the window holds over everything on behalf of another (the keyboard's bar, for
  // the field being edited): that view. A flip that turns the other turns this one with it, in its
  // pictures, and does not draw it apart meanwhile.
  virtual const View* overlaidView() const { return nullptr; }

  // Whether the keyboard's focus ring may stand on this view (KeyboardFocus); a press of Space or
  // Return then touches its centre. None can by default; buttons can while enabled.
  virtual bool canBecomeFocused() const { return false; }

  virtual void touchesBegan(const TouchSet& touches, const Event* event);
  virtual void touchesMoved(const TouchSet& touches, const Event* event);
  virtual void touchesEnded(const TouchSet& touches, const Event* event);
  virtual void touchesCancelled(const TouchSet& touches, const Event* event);

  // For the compositor: the picture of the view's own drawing and the texts in it (in the view's
  // bounds coordinates, as the picture has them).
  struct BackingStore {
    std::unique_ptr<graphics::ImageContext> context;
    std::shared_ptr<graphics::Image> image;
    std::vector<graphics::DrawnText> texts;
    double scale = 0;
    graphics::Size size;
  };
  BackingStore* backingStore() { return _backingStore.get(); }
  void renderContentIfNeeded(double scale);
  // Whether the backing store shows the view's content as it is now, at SCALE (nothing to draw).
  bool contentIsCurrent(double scale) const;
  void discardBackingStore();
  // Whether anything on screen changed since the compositor last drew a frame.
  static void markScreenChanged();
  static bool screenChanged();
  static void clearScreenChanged();
  // Goes up with every markScreenChanged(), whoever clears the flag: a compositor that keeps its
  // own last frame compares it with what it saw then.
  static std::uint64_t screenChangeCount();
  // For damage tracking: a number no other view of this process has (an address may be reused),
  // and one that goes up whenever the view's own drawing may change (setNeedsDisplay, a new store).
  std::uint64_t serial() const { return _serial; }
  std::uint64_t contentVersion() const { return _contentVersion; }

 protected:
  // Subclasses that draw without a backing store of their own may say so.
  virtual bool wantsBackingStore() const { return true; }

 private:
  void setSuperview(View* superview);
  void propagateWindowChange();
  graphics::AffineTransform transformToWindow() const;
  void resizeSubviews(graphics::Size oldSize);

  std::shared_ptr<Layer> _layer;
  std::vector<std::shared_ptr<View>> _subviews;
  View* _superview = nullptr;
  bool _hidden = false;
  graphics::Color _backgroundColor = graphics::Color::clearColor();
  bool _userInteractionEnabled = true;
  int _autoresizingMask = 0;
  int _tag = 0;
  bool _needsDisplay = true;
  std::uint64_t _drawnRedrawCount = 0;  // setEveryViewNeedsDisplay's count when last drawn
  bool _drawsNothing = false;  // set by the base drawRect: no backing store needed
  std::unique_ptr<BackingStore> _backingStore;
  std::uint64_t _serial;
  std::uint64_t _contentVersion = 0;
};

}  // namespace kit::ui
