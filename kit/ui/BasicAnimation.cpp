#include "kit/ui/BasicAnimation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace kit::ui {

using foundation::Clock;

namespace {

// A cubic Bezier timing curve from (0,0) to (1,1) with control points (x1,y1), (x2,y2).
double bezier(double x1, double y1, double x2, double y2, double x) {
  auto coord = [](double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  double lo = 0, hi = 1, s = x;
  for (int i = 0; i < 40; ++i) {
    double cx = coord(x1, x2, s);
    if (std::fabs(cx - x) < 1e-9) break;
    if (cx < x) lo = s; else hi = s;
    s = (lo + hi) / 2;
  }
  return coord(y1, y2, s);
}

struct SystemState {
  std::vector<std::shared_ptr<AnimationGroup>> open;
  std::map<const View*, std::shared_ptr<AnimationGroup>> transitions;
  std::vector<std::weak_ptr<AnimationGroup>> running;
  double busyUntil = -1;
};

SystemState& system() {
  static SystemState* s = new SystemState;
  return *s;
}

}  // namespace

double applyCurve(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42, 0, 0.58, 1, t);
  }
  return t;
}

AnimationValue interpolateValue(const AnimationValue& a, const AnimationValue& b, double t) {
  if (a.index() != b.index()) return t < 0.5 ? a : b;
  return std::visit(
      [&](const auto& av) -> AnimationValue {
        using T = std::decay_t<decltype(av)>;
        return graphics::interpolate(av, std::get<T>(b), t);
      },
      a);
}

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
  auto a = std::make_shared<BasicAnimation>();
  a->_keyPath = std::move(keyPath);
  return a;
}

double BasicAnimation::activeDuration() const {
  double repeats = std::max<double>(_repeatCount, 1.0);
  return _duration * repeats * (_autoreverses ? 2.0 : 1.0);
}

// --- the system ---

AnimationGroup* AnimationSystem::openGroup() { return system().open.empty() ? nullptr : system().open.back().get(); }
void AnimationSystem::push(std::shared_ptr<AnimationGroup> group) { system().open.push_back(std::move(group)); }
std::shared_ptr<AnimationGroup> AnimationSystem::pop() {
  if (system().open.empty()) return nullptr;
  auto g = system().open.back();
  system().open.pop_back();
  return g;
}

AnimationGroup* AnimationSystem::transitionFor(const View* container) {
  auto it = system().transitions.find(container);
  return it == system().transitions.end() ? nullptr : it->second.get();
}

void AnimationSystem::setTransition(const View* container, std::shared_ptr<AnimationGroup> group) {
  system().transitions[container] = std::move(group);
}

void AnimationSystem::clearTransition(const View* container, const AnimationGroup* group) {
  auto it = system().transitions.find(container);
  if (it != system().transitions.end() && it->second.get() == group) system().transitions.erase(it);
}

void AnimationSystem::viewDestroyed(const View* view) {
  auto it = system().transitions.find(view);
  if (it != system().transitions.end()) {
    it->second->container = nullptr;
    system().transitions.erase(it);
  }
  for (auto& g : system().open) {
    if (g->container == view) g->container = nullptr;
  }
}

void AnimationSystem::addRunning(const std::shared_ptr<AnimationGroup>& group) { system().running.push_back(group); }

void AnimationSystem::removeRunning(const AnimationGroup* group) {
  std::erase_if(system().running, [&](const auto& w) {
    auto g = w.lock();
    return !g || g.get() == group;
  });
}

void AnimationSystem::cancelDidStops(const void* owner) {
  if (!owner) return;
  for (auto& w : system().running) {
    if (auto g = w.lock(); g && g->owner == owner) g->didStop = nullptr;
  }
  for (auto& g : system().open) {
    if (g->owner == owner) g->didStop = nullptr;
  }
}

bool AnimationSystem::hasAnimationsInFlight() { return Clock::current().now() <= system().busyUntil; }

void AnimationSystem::noteBusyUntil(double date) { system().busyUntil = std::max(system().busyUntil, date); }

void AnimationSystem::reset() {
  system().open.clear();
  system().transitions.clear();
  system().running.clear();
  system().busyUntil = -1;
}

void AnimationGroup::finish() {
  auto self = shared_from_this();  // alive until the callback has returned
  for (auto& weak : layers) {
    if (auto layer = weak.lock()) {
      auto& running = layer->_running;
      running.erase(std::remove_if(running.begin(), running.end(),
                                   [&](const auto& r) { return r->group.lock().get() == this; }),
                    running.end());
    }
  }
  if (container) AnimationSystem::clearTransition(container, this);
  AnimationSystem::removeRunning(this);
  View::markScreenChanged();
  if (didStop) {
    auto callback = didStop;
    callback(name, true);
  }
}

// --- the view animation block ---

void ViewAnimation::beginAnimations(std::string animationID) {
  auto group = std::make_shared<AnimationGroup>();
  group->name = std::move(animationID);
  AnimationSystem::push(std::move(group));
}

void ViewAnimation::setAnimationDuration(double seconds) {
  if (auto* g = AnimationSystem::openGroup()) g->duration = std::max(seconds, 0.0);
}

void ViewAnimation::setAnimationDelay(double seconds) {
  if (auto* g = AnimationSystem::openGroup()) g->delay = std::max(seconds, 0.0);
}

void ViewAnimation::setAnimationCurve(AnimationCurve curve) {
  if (auto* g = AnimationSystem::openGroup()) g->curve = curve;
}

void ViewAnimation::setAnimationDidStop(DidStop didStop, const void* owner) {
  if (auto* g = AnimationSystem::openGroup()) {
    g->didStop = std::move(didStop);
    g->owner = owner;
  }
}

void ViewAnimation::cancelDidStops(const void* owner) { AnimationSystem::cancelDidStops(owner); }

void ViewAnimation::setAnimationTransition(AnimationTransition transition, View* container, bool cache) {
  auto* g = AnimationSystem::openGroup();
  if (!g || !container || transition == AnimationTransition::None) return;
  g->transition = transition;
  g->container = container;
  g->cache = cache;
  g->before = Compositor::snapshot(*container);
}

bool ViewAnimation::isOpen() { return AnimationSystem::openGroup() != nullptr; }

void ViewAnimation::commitAnimations() {
  auto group = AnimationSystem::pop();
  assert(group && "commitAnimations without beginAnimations");
  if (!group) return;
  double now = Clock::current().now();
  group->begin = now + group->delay;
  for (auto& weak : group->layers) {
    auto layer = weak.lock();
    if (!layer) continue;
    for (auto& r : layer->_running) {
      if (r->group.lock() != group) continue;
      r->begin = group->begin;
      r->duration = group->duration;
      r->curve = group->curve;
    }
  }
  if (group->container) {
    group->after = Compositor::snapshot(*group->container);
    AnimationSystem::setTransition(group->container, group);
  }
  double end = group->begin + group->duration;
  AnimationSystem::noteBusyUntil(end);
  AnimationSystem::addRunning(group);
  View::markScreenChanged();
  group->endTimer = foundation::RunLoop::main().performSelector([group] { group->finish(); }, end - now);
}

}  // namespace kit::ui
