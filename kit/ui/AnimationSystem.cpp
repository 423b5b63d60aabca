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
  std::map<const View*, std::shared_ptr<AnimationGroup>> transitions;
  std::vector<std::weak_ptr<AnimationGroup>> running;
  double busyUntil = -1;
  double everyFrameUntil = -1;
  std::vector<std::pair<double, double>> stepped;  // frames a second, until when
};

SystemState& system() {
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

bool AnimationSystem::hasAnimationsInFlight() { return Clock::current().now() <= system().busyUntil; }

void AnimationSystem::noteBusyUntil(double date, double frameRate) {
  auto& s = system();
  s.busyUntil = std::max(s.busyUntil, date);
  if (!(frameRate > 0)) {
    s.everyFrameUntil = std::max(s.everyFrameUntil, date);
    return;
  }
  for (auto& [rate, until] : s.stepped) {
    if (rate == frameRate) {
      until = std::max(until, date);
      return;
    }
  }
  s.stepped.emplace_back(frameRate, date);
}

double AnimationSystem::nextFrameDate(double lastFrame) {
  auto& s = system();
  double now = Clock::current().now();
  if (now <= s.everyFrameUntil) return now;
  if (lastFrame > now) lastFrame = -INFINITY;  // a clock set back (a test's)
  std::erase_if(s.stepped, [&](const auto& entry) { return entry.second < now; });
  double rate = 0;
  for (const auto& entry : s.stepped) rate = std::max(rate, entry.first);
  if (!(rate > 0)) return INFINITY;
  return std::max(now, lastFrame + 1 / rate);
}

void AnimationSystem::reset() {
  system().open.clear();
  system().transitions.clear();
  system().running.clear();
  system().busyUntil = -1;
  system().everyFrameUntil = -1;
  system().stepped.clear();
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
  // The pictures' canvases go back for the next flip (one the callback may start).
  before.reset();
  after.reset();
  AnimationSystem::removeRunning(this);
  View::markScreenChanged();
  if (didStop) {
    auto callback = didStop;
    callback(name, true);
  }
}

}  // namespace kit::ui
