#pragma once
// A property animation on a layer (the game uses "opacity" and "transform"), and the view animation
// block that animates views' frames, centres, alphas and transforms, with an optional flip
// transition of a container.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kit/foundation/Timer.h"
#include "kit/graphics/Geometry.h"

namespace kit::ui {

class View;

using AnimationValue = std::variant<double, graphics::Point, graphics::Rect, graphics::Transform3D>;

enum class FillMode { Removed, Forwards, Backwards, Both };
enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };
enum class AnimationTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2, CurlUp = 3, CurlDown = 4 };

double applyCurve(AnimationCurve curve, double t);
AnimationValue interpolateValue(const AnimationValue& a, const AnimationValue& b, double t);

class BasicAnimation;

// animationDidStop:finished: — told when an animation ends (finished = true) or is removed before
// its end (finished = false). Not owned by the animation: it must outlive it or clear itself.
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStop(BasicAnimation& animation, bool finished) = 0;
};

class BasicAnimation {
 public:
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);

  const std::string& keyPath() const { return _keyPath; }
  double duration() const { return _duration; }
  void setDuration(double d) { _duration = d; }
  // 0 means once.
  float repeatCount() const { return _repeatCount; }
  void setRepeatCount(float r) { _repeatCount = r; }
  bool autoreverses() const { return _autoreverses; }
  void setAutoreverses(bool a) { _autoreverses = a; }
  bool isRemovedOnCompletion() const { return _removedOnCompletion; }
  void setRemovedOnCompletion(bool r) { _removedOnCompletion = r; }
  FillMode fillMode() const { return _fillMode; }
  void setFillMode(FillMode f) { _fillMode = f; }
  // Without a from value the animation starts from the layer's present value.
  const std::optional<AnimationValue>& fromValue() const { return _fromValue; }
  void setFromValue(AnimationValue v) { _fromValue = std::move(v); }
  const std::optional<AnimationValue>& toValue() const { return _toValue; }
  void setToValue(AnimationValue v) { _toValue = std::move(v); }
  AnimationCurve timingFunction() const { return _curve; }
  void setTimingFunction(AnimationCurve c) { _curve = c; }
  AnimationDelegate* delegate() const { return _delegate; }
  void setDelegate(AnimationDelegate* d) { _delegate = d; }

  // Length of one run: duration x max(repeatCount, 1), twice that when it autoreverses.
  double activeDuration() const;

 private:
  std::string _keyPath;
  double _duration = 0.25;
  float _repeatCount = 0;
  bool _autoreverses = false;
  bool _removedOnCompletion = true;
  FillMode _fillMode = FillMode::Removed;
  std::optional<AnimationValue> _fromValue;
  std::optional<AnimationValue> _toValue;
  AnimationCurve _curve = AnimationCurve::Linear;
  AnimationDelegate* _delegate = nullptr;
};

// The view animation block (beginAnimations:context: ... commitAnimations). Blocks nest; each
// commit starts its own animations. Every animatable change made to a view or layer while a block
// is open animates from the value on screen to the new model value, with the block's duration,
// delay and curve (defaults 0.2 s, no delay, ease in-out). The did-stop callback is called once,
// on the run loop, at the block's exact end (delay + duration after the commit), with the block's
// name and finished = true.
class ViewAnimation {
 public:
  using DidStop = std::function<void(const std::string& animationID, bool finished)>;

  static void beginAnimations(std::string animationID);
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  // OWNER, when given, is the object the callback reaches; cancelDidStops(owner) in its destructor
  // makes sure a block that ends later never calls into it.
  static void setAnimationDidStop(DidStop didStop, const void* owner = nullptr);
  static void cancelDidStops(const void* owner);
  // Turns CONTAINER over between how it looks now and how it looks at the commit. With caching the
  // two faces are pictures taken then; the container's subviews are not drawn while it turns.
  static void setAnimationTransition(AnimationTransition transition, View* container, bool cache);
  static void commitAnimations();

  static bool isOpen();
  static constexpr double kDefaultDuration = 0.2;
};

}  // namespace kit::ui
