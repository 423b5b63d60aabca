/*
 * Fills an AnimationGroup between begin and commit, then sets it going. beginAnimations hands a
 * new group to AnimationSystem, the setters write into whichever group is open and do nothing
 * without one, and commitAnimations pops it. Timing reaches the layers' animations only at the
 * commit, so a duration, delay or curve set after a change still applies to it. A transition needs
 * two pictures, so its setter must run before the container's content changes and the commit
 * after.
 */
#include "kit/ui/ViewAnimation.h"

#include <algorithm>
#include <cassert>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Screen.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

namespace kit::ui {

using foundation::Clock;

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

void ViewAnimation::setAnimationDidStop(DidStop didStop) {
  if (auto* g = AnimationSystem::openGroup()) g->didStop = std::move(didStop);
}

DidStopToken ViewAnimation::setCancellableAnimationDidStop(DidStop didStop) {
  auto* g = AnimationSystem::openGroup();
  if (!g) return {};
  g->didStop = std::move(didStop);
  // The token refers to the group weakly, so keeping it in an object does not prolong the group's
  // life.
  return DidStopToken(g->weak_from_this());
}

void ViewAnimation::setAnimationTransition(AnimationTransition transition, View* container, bool cache) {
  auto* g = AnimationSystem::openGroup();
  // Leaving the container unset here is what makes the commit skip its picture and the transition.
  if (!g || !container || transition == AnimationTransition::None) return;
  g->transition = transition;
  g->container = container;
  g->cache = cache;
  // A container that a stage's screen shows at rest turns as it stands (the browser's page): a
  // picture of it would be drawn for nothing.
  g->beforeOnScreen = Compositor::screenShowsAtRest(*container);
  g->before = g->beforeOnScreen ? nullptr : Compositor::snapshot(*container);
  g->beforeChange = View::screenChangeCount();
  g->beforeStill = !AnimationSystem::hasAnimationsInFlight();
}

void ViewAnimation::prepareTransition(View* container) {
  if (container) Compositor::prepareSnapshots(*container);
}

namespace {

bool drawFirstStale(View& view, double scale) {
  // A hidden view ends the search for its whole subtree, so stale views below it stay undrawn.
  if (view.isHidden()) return false;
  if (!view.contentIsCurrent(scale)) {
    view.renderContentIfNeeded(scale);
    return true;
  }
  // The first draw ends the recursion at every level, which bounds one call's cost to a single
  // view.
  for (auto& sub : view.subviews()) {
    if (drawFirstStale(*sub, scale)) return true;
  }
  return false;
}

}  // namespace

bool ViewAnimation::drawAhead(View* view) { return view && drawFirstStale(*view, graphics::screenScale()); }

void ViewAnimation::performWithoutAnimation(const std::function<void()>& changes) {
  auto open = AnimationSystem::suspendOpenBlocks();
  changes();
  AnimationSystem::resumeOpenBlocks(std::move(open));
}

bool ViewAnimation::isOpen() { return AnimationSystem::openGroup() != nullptr; }

void ViewAnimation::commitAnimations() {
  auto group = AnimationSystem::pop();
  assert(group && "commitAnimations without beginAnimations");
  if (!group) return;
  double now = Clock::current().now();
  // With now = 10, a delay of 0.5 and a duration of 0.2, begin is 10.5, end is 10.7 and the timer
  // below waits 0.7 s.
  group->begin = now + group->delay;
  for (auto& weak : group->layers) {
    auto layer = weak.lock();
    if (!layer) continue;
    for (auto& r : layer->_running) {
      // A layer can also be running animations of other blocks; those keep their own timing.
      if (r->group.lock() != group) continue;
      r->begin = group->begin;
      r->duration = group->duration;
      r->curve = group->curve;
    }
  }
  if (group->container) {
    // How the block's changes leave the container: views made inside the block stand where they
    // are going, not where their own animations start.
    group->after = Compositor::snapshot(*group->container, true);
    AnimationSystem::setTransition(group->container, group);
  }
  double end = group->begin + group->duration;
  // Files that may wait are written once the flip has turned, not in its frames.
  if (group->container) foundation::RunLoop::main().noteBusyUntil(end);
  AnimationSystem::noteBusyUntil(end);
  AnimationSystem::addRunning(group);
  View::markScreenChanged();
  // The closure owns the group, so it survives until finish even when every layer it animated has
  // gone.
  group->endTimer = foundation::RunLoop::main().performSelector([group] { group->finish(); }, end - now);
}

}  // namespace kit::ui
