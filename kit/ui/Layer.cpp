/*
 * Keeps a layer's model values and works out what is on screen while animations run on them.
 * Setters change the model at once and, inside an open animation block, record the move from the
 * value on screen; addAnimation starts explicit animations with an end timer each. Both kinds
 * share the _running list, told apart by whether they hold an animation object, and
 * presentationValue lays them over the model in list order. Delegates are told after the list is
 * up to date, because they may change it or let go of the layer.
 */
#include "kit/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/View.h"

namespace kit::ui {

using foundation::Clock;
using graphics::Point;
using graphics::Rect;
using graphics::Transform3D;

// A negative begin means not started, so there is no end yet. Otherwise, 0.5 seconds repeated 3
// times with autoreverse ends 3 seconds after begin, since the way back counts as a further
// duration.
double Layer::Running::end() const {
  if (begin < 0) return -1;
  double repeats = std::max(repeatCount, 1.0);
  return begin + duration * repeats * (autoreverses ? 2.0 : 1.0);
}

// Pending end timers are stopped and the numbers given by the AnimationSystem are handed back.
// Delegates hear nothing here.
Layer::~Layer() {
  for (auto& r : _running) {
    if (r->endTimer) r->endTimer->invalidate();
    if (r->moving) AnimationSystem::layerAnimationRemoved(r->moving);
  }
}

void Layer::setPosition(Point p) {
  // The value on screen must be read before the model changes: with nothing running,
  // presentationValue answers the model, and the animation would start where it ends. The other
  // setters keep the same order.
  if (AnimationSystem::openGroup()) recordImplicit("position", presentationValue("position"), p);
  _position = p;
  View::markScreenChanged();
}

void Layer::setBounds(Rect r) {
  if (AnimationSystem::openGroup()) recordImplicit("bounds", presentationValue("bounds"), r);
  bool resized = r.size != _bounds.size;
  _bounds = r;
  // Only a new size makes the view draw its content again; a new origin needs just a new frame.
  if (resized && _owner) _owner->setNeedsDisplay();
  View::markScreenChanged();
}

void Layer::setTransform(const Transform3D& t) {
  if (AnimationSystem::openGroup()) recordImplicit("transform", presentationValue("transform"), t);
  _transform = t;
  View::markScreenChanged();
}

void Layer::setOpacity(double o) {
  if (AnimationSystem::openGroup()) recordImplicit("opacity", presentationValue("opacity"), o);
  _opacity = o;
  View::markScreenChanged();
}

AnimationValue Layer::modelValue(const std::string& keyPath) const {
  if (keyPath == "opacity") return _opacity;
  if (keyPath == "transform") return _transform;
  if (keyPath == "position") return _position;
  if (keyPath == "bounds") return _bounds;
  // An unknown key path answers the number 0, so the caller still gets a usable variant.
  return 0.0;
}

AnimationValue Layer::presentationValue(const std::string& keyPath) const {
  AnimationValue value = modelValue(keyPath);
  double now = Clock::current().now();
  for (const auto& r : _running) {
    if (r->keyPath != keyPath || r->begin < 0) continue;
    double local = now - r->begin;
    double end = r->end();
    if (local < 0) {
      // Before its begin an animation shows nothing of its own, unless it fills backwards, as
      // block animations do during their delay.
      if (r->fillBackwards) value = r->from;
      continue;
    }
    if (now >= end || r->duration <= 0) {
      if (r->fillMode == FillMode::Forwards || r->fillMode == FillMode::Both) {
        // An autoreversed run finishes where it started, so what stays on screen is the from
        // value.
        bool back = r->autoreverses;
        value = back ? r->from : r->to;
      }
      continue;
    }
    // A hair of slack so that a reading exactly on a cycle's edge counts as the next cycle's start.
    double n = std::floor(local / r->duration + 1e-9);
    // With a duration of 2 and autoreverse, 2.5 seconds in is cycle 1 at 0.25, which runs
    // backwards and so counts as 0.75. The clamp is needed because the slack above can pick the
    // next cycle a hair early, which makes the fraction slightly negative.
    double frac = std::clamp((local - n * r->duration) / r->duration, 0.0, 1.0);
    if (r->autoreverses && static_cast<long long>(n) % 2 == 1) frac = 1.0 - frac;
    value = interpolateValue(r->from, r->to, applyCurve(r->curve, frac));
  }
  return value;
}

// A layer with nothing running shows its model (the compositor asks every layer of the tree, each frame).
Point Layer::presentationPosition() const {
  return _running.empty() ? _position : std::get<Point>(presentationValue("position"));
}
Rect Layer::presentationBounds() const {
  return _running.empty() ? _bounds : std::get<Rect>(presentationValue("bounds"));
}
Transform3D Layer::presentationTransform() const {
  return _running.empty() ? _transform : std::get<Transform3D>(presentationValue("transform"));
}
double Layer::presentationOpacity() const {
  return _running.empty() ? _opacity : std::get<double>(presentationValue("opacity"));
}

// An animation that has not begun counts as moving; one that has ended and merely holds its last
// value does not.
bool Layer::isAnimating() const {
  double now = Clock::current().now();
  for (const auto& r : _running) {
    if (r->begin < 0 || r->end() > now) return true;
  }
  return false;
}

// Stores the values of a change made inside a block; begin, duration and curve keep their defaults
// here. The group holds the layer weakly and lists it once, however many of its properties change.
void Layer::recordImplicit(const std::string& keyPath, AnimationValue from, AnimationValue to) {
  auto* group = AnimationSystem::openGroup();
  if (!group) return;
  auto groupPtr = group->shared_from_this();
  // A newer block's animation of the same key path takes over from an older one.
  _running.erase(std::remove_if(_running.begin(), _running.end(),
                                [&](const auto& r) { return r->key.empty() && r->keyPath == keyPath; }),
                 _running.end());
  auto r = std::make_unique<Running>();
  r->keyPath = keyPath;
  r->from = std::move(from);
  r->to = std::move(to);
  r->fillBackwards = true;  // during the block's delay the old value stays on screen
  r->group = groupPtr;
  _running.push_back(std::move(r));
  bool known = false;
  for (auto& w : group->layers) known = known || w.lock().get() == this;
  if (!known) group->layers.push_back(weak_from_this());
}

// Starts a private copy, so later changes to the caller's object do not reach the running one.
void Layer::addAnimation(const std::shared_ptr<BasicAnimation>& animation, const std::string& key) {
  if (!animation) return;
  for (std::size_t i = 0; i < _running.size(); ++i) {
    if (!key.empty() && _running[i]->key == key) {
      // This may call a delegate that changes _running, so the loop stops here and does not trust
      // its index again.
      removeRunning(i, true);
      break;
    }
  }
  auto copy = std::make_shared<BasicAnimation>(*animation);
  auto r = std::make_unique<Running>();
  // An empty key marks block animations, which recordImplicit erases, so an unnamed one gets a
  // made-up key: "#2" when two are already running.
  r->key = key.empty() ? "#" + std::to_string(_running.size()) : key;
  r->keyPath = copy->keyPath();
  // A missing start is taken from the screen and a missing end from the model, so an animation
  // with neither runs from what shows now to where the layer really is.
  r->from = copy->fromValue() ? *copy->fromValue() : presentationValue(copy->keyPath());
  r->to = copy->toValue() ? *copy->toValue() : modelValue(copy->keyPath());
  // Numbers given for a transform, or a transform for a number, are not ours to guess at.
  if (r->to.index() != r->from.index()) r->to = r->from;
  double now = Clock::current().now();
  r->begin = now;
  r->duration = copy->duration();
  r->repeatCount = std::max<double>(copy->repeatCount(), 1.0);
  r->autoreverses = copy->autoreverses();
  r->removedOnCompletion = copy->isRemovedOnCompletion();
  r->fillMode = copy->fillMode();
  r->curve = copy->timingFunction();
  r->animation = copy;
  Running* raw = r.get();
  std::weak_ptr<Layer> weak = weak_from_this();
  double end = r->end();
  // The timer holds the layer weakly, so it does not keep it alive. The raw pointer serves to find
  // the entry, and basicAnimationEnded looks it up before using it.
  r->endTimer = foundation::RunLoop::main().performSelector([weak, raw] {
    if (auto layer = weak.lock()) layer->basicAnimationEnded(raw);
  }, end - now);
  r->moving = AnimationSystem::noteLayerAnimation(end, copy->frameRate());
  _running.push_back(std::move(r));
  View::markScreenChanged();
}

void Layer::basicAnimationEnded(Running* running) {
  auto self = shared_from_this();  // the delegate may drop the view that owns this layer
  // The entry may have been removed already, so its address is searched for in the list before
  // anything is read through it.
  auto it = std::find_if(_running.begin(), _running.end(), [&](const auto& r) { return r.get() == running; });
  if (it == _running.end()) return;
  running->ended = true;
  running->endTimer.reset();
  AnimationSystem::layerAnimationRemoved(running->moving);
  // Taken out first, because the erase on the next line destroys the entry that running points to.
  // An entry that is not removed on completion stays, for its fill mode, and its ended mark keeps
  // a later removal from reporting it again.
  auto animation = running->animation;
  if (running->removedOnCompletion) _running.erase(it);
  View::markScreenChanged();
  if (animation && animation->delegate()) animation->delegate()->animationDidStop(*animation, true);
}

// The entry leaves the list before its delegate is called, so a delegate that looks at or changes
// the animations finds it gone.
void Layer::removeRunning(std::size_t index, bool notify) {
  auto r = std::move(_running[index]);
  _running.erase(_running.begin() + static_cast<std::ptrdiff_t>(index));
  if (r->endTimer) r->endTimer->invalidate();
  if (r->moving) AnimationSystem::layerAnimationRemoved(r->moving);
  View::markScreenChanged();
  if (notify && !r->ended && r->animation && r->animation->delegate()) {
    r->animation->delegate()->animationDidStop(*r->animation, false);
  }
}

std::shared_ptr<BasicAnimation> Layer::animationForKey(const std::string& key) const {
  for (const auto& r : _running) {
    if (r->key == key && r->animation) return r->animation;
  }
  return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key) {
  for (std::size_t i = 0; i < _running.size(); ++i) {
    // Block animations have no animation object and cannot be removed by key.
    if (_running[i]->animation && _running[i]->key == key) {
      auto self = shared_from_this();
      removeRunning(i, true);
      return;
    }
  }
}

// Works in two passes: the entries leave the list and their timers stop first, and then the
// delegates are told. A delegate that adds or removes animations therefore cannot disturb the loop
// over _running.
void Layer::removeAllAnimations() {
  auto self = shared_from_this();
  std::vector<std::unique_ptr<Running>> removed;
  for (auto it = _running.begin(); it != _running.end();) {
    if ((*it)->animation) {
      removed.push_back(std::move(*it));
      it = _running.erase(it);
    } else {
      ++it;
    }
  }
  View::markScreenChanged();
  for (auto& r : removed) {
    if (r->endTimer) r->endTimer->invalidate();
    if (r->moving) AnimationSystem::layerAnimationRemoved(r->moving);
  }
  for (auto& r : removed) {
    if (!r->ended && r->animation->delegate()) r->animation->delegate()->animationDidStop(*r->animation, false);
  }
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& r : _running) {
    if (r->animation) keys.push_back(r->key);
  }
  return keys;
}

}  // namespace kit::ui
