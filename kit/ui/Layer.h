#pragma once
// A view's layer: the model values that the compositor shows (position, bounds, transform, opacity)
// and the animations that run on them.
//
// Model values change at once; the presentation interpolates. presentation*() answer what is on
// screen at the current clock time: the model value, overridden by running animations (in the
// order they were added; a later one on the same key path wins).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Geometry.h"
#include "kit/ui/BasicAnimation.h"

namespace kit::ui {

class View;
struct AnimationGroup;

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  explicit Layer(View* owner) : _owner(owner) {}
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  View* owner() const { return _owner; }

  // Model values. Inside an open view animation block a change also animates from the present value.
  graphics::Point position() const { return _position; }
  void setPosition(graphics::Point p);
  graphics::Rect bounds() const { return _bounds; }
  void setBounds(graphics::Rect r);
  const graphics::Transform3D& transform() const { return _transform; }
  void setTransform(const graphics::Transform3D& t);
  double opacity() const { return _opacity; }
  void setOpacity(double o);

  // addAnimation:forKey: — a copy of ANIMATION starts now; one already under KEY is replaced (and
  // told it did not finish).
  void addAnimation(const std::shared_ptr<BasicAnimation>& animation, const std::string& key);
  std::shared_ptr<BasicAnimation> animationForKey(const std::string& key) const;
  // Removes every animation added with addAnimation. A removed animation that has not yet reported
  // its end tells its delegate with finished = false; one that has ended (and stayed, filling
  // forwards) says nothing more.
  void removeAllAnimations();
  void removeAnimationForKey(const std::string& key);
  std::vector<std::string> animationKeys() const;

  graphics::Point presentationPosition() const;
  graphics::Rect presentationBounds() const;
  graphics::Transform3D presentationTransform() const;
  double presentationOpacity() const;
  // Whether something on this layer will still move after now.
  bool isAnimating() const;

 private:
  friend struct AnimationGroup;
  friend class AnimationSystem;
  friend class ViewAnimation;

  struct Running {
    std::string key;  // empty for view-block animations
    std::string keyPath;
    AnimationValue from;
    AnimationValue to;
    double begin = 0;
    double duration = 0;
    double repeatCount = 1;
    bool autoreverses = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    bool fillBackwards = false;
    AnimationCurve curve = AnimationCurve::Linear;
    std::shared_ptr<BasicAnimation> animation;  // the copy started, for delegates
    std::shared_ptr<foundation::Timer> endTimer;
    std::weak_ptr<AnimationGroup> group;
    bool ended = false;
    std::uint64_t moving = 0;  // its number with the AnimationSystem (layer animations)
    double end() const;
  };

  AnimationValue modelValue(const std::string& keyPath) const;
  AnimationValue presentationValue(const std::string& keyPath) const;
  void recordImplicit(const std::string& keyPath, AnimationValue from, AnimationValue to);
  void basicAnimationEnded(Running* running);
  void removeRunning(std::size_t index, bool notify);

  View* _owner;
  graphics::Point _position;
  graphics::Rect _bounds;
  graphics::Transform3D _transform;
  double _opacity = 1.0;
  std::vector<std::unique_ptr<Running>> _running;
};

}  // namespace kit::ui
