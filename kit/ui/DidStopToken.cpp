/*
 * Drops a did-stop by clearing it in the group, if that group still exists.
 */
#include "kit/ui/DidStopToken.h"

#include "kit/ui/AnimationSystem.h"

namespace kit::ui {

DidStopToken& DidStopToken::operator=(DidStopToken&& other) noexcept {
  if (this != &other) {
    // The registration held until now is cancelled before the new one replaces it.
    cancel();
    _group = std::move(other._group);
    other._group.reset();
  }
  return *this;
}

void DidStopToken::cancel() {
  if (auto group = _group.lock()) group->didStop = nullptr;
  _group.reset();
}

}  // namespace kit::ui
