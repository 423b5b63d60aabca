/*
 * Keeps the main record of what is animating, so that a caller can ask whether anything still
 * moves and when the next frame is due. Open blocks form a stack whose last entry is the
 * innermost, and transitions are found by their container view. Timing comes from two sources: one
 * shared busy date, and numbered layer animations that may ask for a lower frame rate.
 * AnimationGroup::finish takes a group out of these records before it runs the stop callback.
 */
#include "kit/ui/AnimationSystem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "kit/foundation/Clock.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace kit::ui {

using foundation::Clock;

namespace {

struct SystemState {
  std::vector<std::shared_ptr<AnimationGroup>> open;
  // Keyed by bare pointer, so viewDestroyed must remove the entry before another view can get the
  // same address.
  std::map<const View*, std::shared_ptr<AnimationGroup>> transitions;
  std::vector<std::weak_ptr<AnimationGroup>> running;
  double busyUntil = -1;  // blocks and flips
  struct Moving {
    double until = 0;
    double frameRate = 0;
  };
  std::map<std::uint64_t, Moving> layerAnimations;  // by number, in flight or ended unnoticed
  std::uint64_t lastLayerAnimation = 0;
  // Forgets the layer animations that have ended by NOW.
  void prune(double now) {
    // Strictly less: an animation ending exactly now still counts, as in the <= tests against
    // busyUntil.
    std::erase_if(layerAnimations, [&](const auto& entry) { return entry.second.until < now; });
  }
};

SystemState& system() {
  // Never deleted, so a view destroyed while the program exits can still reach it.
  static SystemState* s = new SystemState;
  return *s;
}

}  // namespace

AnimationGroup* AnimationSystem::openGroup() { return system().open.empty() ? nullptr : system().open.back().get(); }
void AnimationSystem::push(std::shared_ptr<AnimationGroup> group) { system().open.push_back(std::move(group)); }
std::shared_ptr<AnimationGroup> AnimationSystem::pop() {
  if (system().open.empty()) return nullptr;
  auto g = system().open.back();
  system().open.pop_back();
  return g;
}

std::vector<std::shared_ptr<AnimationGroup>> AnimationSystem::suspendOpenBlocks() {
  return std::exchange(system().open, {});
}

// With A and B suspended and C opened since, the stack becomes A, B, C and openGroup gives C.
void AnimationSystem::resumeOpenBlocks(std::vector<std::shared_ptr<AnimationGroup>> open) {
  // Blocks opened meanwhile and not committed stay innermost.
  open.insert(open.end(), system().open.begin(), system().open.end());
  system().open = std::move(open);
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
  // Only the group still registered is removed, so an older group that finishes late leaves its
  // successor in place.
  if (it != system().transitions.end() && it->second.get() == group) system().transitions.erase(it);
}

void AnimationSystem::viewDestroyed(const View* view) {
  auto it = system().transitions.find(view);
  if (it != system().transitions.end()) {
    // Cleared before the erase, which may drop the last reference to the group.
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

bool AnimationSystem::hasAnimationsInFlight() {
  auto& s = system();
  double now = Clock::current().now();
  if (now <= s.busyUntil) return true;
  s.prune(now);
  return !s.layerAnimations.empty();
}

// The date only moves forward, so a short animation cannot cut a longer one off.
void AnimationSystem::noteBusyUntil(double date) { system().busyUntil = std::max(system().busyUntil, date); }

std::uint64_t AnimationSystem::noteLayerAnimation(double date, double frameRate) {
  auto& s = system();
  std::uint64_t number = ++s.lastLayerAnimation;
  // A rate that is zero, negative, infinite or NaN is stored as 0, which nextFrameDate reads as
  // "draw without waiting".
  s.layerAnimations[number] = {date, frameRate > 0 && std::isfinite(frameRate) ? frameRate : 0};
  return number;
}

void AnimationSystem::layerAnimationRemoved(std::uint64_t animation) { system().layerAnimations.erase(animation); }

double AnimationSystem::nextFrameDate(double lastFrame) {
  auto& s = system();
  double now = Clock::current().now();
  if (now <= s.busyUntil) return now;
  s.prune(now);
  if (s.layerAnimations.empty()) return INFINITY;
  double rate = 0;
  for (const auto& [number, moving] : s.layerAnimations) {
    if (moving.frameRate == 0) return now;
    rate = std::max(rate, moving.frameRate);
  }
  if (lastFrame > now) lastFrame = -INFINITY;  // a clock set back (a test's)
  // The fastest rate sets the pace. With rates 10 and 20 and a last frame at 2.00, the next is due
  // at 2.05; if now is already 2.20, it is due at once. The rate is above 0 here, since a 0 has
  // returned earlier.
  return std::max(now, lastFrame + 1 / rate);
}

// lastLayerAnimation is kept, so a late layerAnimationRemoved from before the reset cannot hit a
// new animation's number.
void AnimationSystem::reset() {
  system().open.clear();
  system().transitions.clear();
  system().running.clear();
  system().busyUntil = -1;
  system().layerAnimations.clear();
}

void AnimationGroup::finish() {
  auto self = shared_from_this();  // alive until the callback has returned
  for (auto& weak : layers) {
    if (auto layer = weak.lock()) {
      auto& running = layer->_running;
      // Only this group's entries go; animations of other groups on the same layer run on.
      running.erase(std::remove_if(running.begin(), running.end(),
                                   [&](const auto& r) { return r->group.lock().get() == this; }),
                    running.end());
    }
  }
  if (container) AnimationSystem::clearTransition(container, this);
  // The pictures' canvases go back for the next flip (one the callback may start).
  before.reset();
  after.reset();
  AnimationSystem::removeRunning(this);
  View::markScreenChanged();
  if (didStop) {
    // Called through a copy, so the callback may replace didStop without destroying the function
    // that is running.
    auto callback = didStop;
    callback(name, true);
  }
}

}  // namespace kit::ui
