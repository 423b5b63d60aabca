#pragma once
// A property animation on a layer (the game uses "opacity" and "transform"), and the values and
// timing curves that animations share. View animation blocks are ViewAnimation.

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
  // Frames a second the animation needs to look right, 0 (the default): every frame the screen can
  // show. While only animations with a rate of their own move, the screen is drawn no more often
  // than the highest of their rates (a slow fade or a small wiggle looks the same at 30 a second and
  // costs half the frames); a change of the views is still drawn at once.
  double frameRate() const { return _frameRate; }
  void setFrameRate(double framesPerSecond) { _frameRate = framesPerSecond; }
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
  double _frameRate = 0;
  AnimationDelegate* _delegate = nullptr;
};

}  // namespace kit::ui
