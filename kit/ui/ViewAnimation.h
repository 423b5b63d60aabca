#pragma once
// View animation blocks: animating views' frames, centres, alphas and transforms, with an optional
// flip transition of a container. Main thread only.

#include <functional>
#include <string>

#include "kit/ui/BasicAnimation.h"
#include "kit/ui/DidStopToken.h"

namespace kit::ui {

class View;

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
  // For a callback that keeps alive what it reaches (or reaches nothing that may go).
  static void setAnimationDidStop(DidStop didStop);
  // For a callback that reaches an object which may die first: the callback is called only while the
  // returned token lives and has not been cancelled. The object keeps the token in a field, so its
  // destruction cancels the call. Without an open block the token holds nothing.
  [[nodiscard]] static DidStopToken setCancellableAnimationDidStop(DidStop didStop);
  // Turns CONTAINER over between how it looks now and how it looks at the commit. With caching the
  // two faces are pictures taken then; the container's subviews are not drawn while it turns.
  static void setAnimationTransition(AnimationTransition transition, View* container, bool cache);
  // A flip of CONTAINER is coming: makes what its pictures need now, in a quiet moment, so that the
  // flip's start costs less. Pictures of a container of another size make their own.
  static void prepareTransition(View* container);
  // VIEW is about to turn into sight (the board a flip will show): draws the first of its views
  // (it, then its subviews, depth first) whose backing store is not current, at the screen's scale,
  // so that the flip's pictures draw only what changed since. One view a call, for a quiet moment;
  // false when every shown view of it was current.
  static bool drawAhead(View* view);
  static void commitAnimations();
  // Makes CHANGES at once, outside any open block (they neither animate nor join its flip).
  static void performWithoutAnimation(const std::function<void()>& changes);

  static bool isOpen();
  static constexpr double kDefaultDuration = 0.2;
};

}  // namespace kit::ui
