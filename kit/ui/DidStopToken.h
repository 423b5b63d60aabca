#pragma once
// What a cancellable did-stop registration returns (ViewAnimation::setCancellableAnimationDidStop):
// while the token lives the block's did-stop is called at its end; destroying the token, assigning
// another one to it, or cancel() drops the call, so a forgotten cancel cannot reach a dead object.
// Tokens move, never copy. Main thread only.

#include <memory>

namespace kit::ui {

struct AnimationGroup;

class DidStopToken {
 public:
  DidStopToken() = default;
  ~DidStopToken() { cancel(); }
  DidStopToken(DidStopToken&& other) noexcept : _group(std::move(other._group)) { other._group.reset(); }
  DidStopToken& operator=(DidStopToken&& other) noexcept;
  DidStopToken(const DidStopToken&) = delete;
  DidStopToken& operator=(const DidStopToken&) = delete;

  // The did-stop is not called (does nothing once it has been, or for an empty token).
  void cancel();

 private:
  friend class ViewAnimation;
  explicit DidStopToken(std::weak_ptr<AnimationGroup> group) : _group(std::move(group)) {}

  std::weak_ptr<AnimationGroup> _group;
};

}  // namespace kit::ui
