#include "kit/ui/AnimationSystem.h"

#include <algorithm>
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
