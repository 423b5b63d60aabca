#pragma once
// The bookkeeping behind view animation blocks and layer animations: open blocks, running groups and
// their transitions, and whether anything still moves (so a backend draws frames only then).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Timer.h"
#include "kit/ui/ViewAnimation.h"

namespace kit::graphics {
class Image;
}

namespace kit::ui {

class Layer;
class View;

struct AnimationGroup : std::enable_shared_from_this<AnimationGroup> {
  std::string name;
  double duration = ViewAnimation::kDefaultDuration;
  double delay = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  ViewAnimation::DidStop didStop;  // cleared by a cancelled DidStopToken
  AnimationTransition transition = AnimationTransition::None;
  View* container = nullptr;  // cleared if the container dies first
  bool cache = false;
  std::shared_ptr<graphics::Image> before;
  std::shared_ptr<graphics::Image> after;
  // When BEFORE was taken: the screen's change count (View::screenChangeCount) and whether nothing
  // was moving. A screen last drawn at that count shows BEFORE as it stands.
  std::uint64_t beforeChange = 0;
  bool beforeStill = false;
  // BEFORE is not drawn: a screen that turns flips itself showed the container as it stood
  // (Compositor::screenShowsAtRest), and its compositor's next frame gives the flip that picture.
  bool beforeOnScreen = false;
  double begin = -1;  // set at the commit
  std::vector<std::weak_ptr<Layer>> layers;
  std::shared_ptr<foundation::Timer> endTimer;

  void finish();
};

class AnimationSystem {
 public:
  static AnimationGroup* openGroup();  // the innermost open block, or nullptr
  static void push(std::shared_ptr<AnimationGroup> group);
  static std::shared_ptr<AnimationGroup> pop();
  // Sets the open blocks aside, and puts them back.
  static std::vector<std::shared_ptr<AnimationGroup>> suspendOpenBlocks();
  static void resumeOpenBlocks(std::vector<std::shared_ptr<AnimationGroup>> open);

  // The flip running on CONTAINER, or nullptr.
  static AnimationGroup* transitionFor(const View* container);
  static void setTransition(const View* container, std::shared_ptr<AnimationGroup> group);
  static void clearTransition(const View* container, const AnimationGroup* group);
  static void viewDestroyed(const View* view);
  // Blocks committed and not yet ended.
  static void addRunning(const std::shared_ptr<AnimationGroup>& group);
  static void removeRunning(const AnimationGroup* group);

  // Whether anything animates at or after now.
  static bool hasAnimationsInFlight();
  // A block or a flip animates until DATE, every frame.
  static void noteBusyUntil(double date);
  // A layer's animation moves until DATE, needing FRAMERATE frames a second (0: every frame); the
  // number returned tells layerAnimationRemoved which one stopped early (removed, or its layer gone).
  static std::uint64_t noteLayerAnimation(double date, double frameRate);
  static void layerAnimationRemoved(std::uint64_t animation);
  // When the animations in flight want the next frame, after one drawn at LASTFRAME: now while one
  // needs every frame, LASTFRAME plus the shortest step of the others, infinity when none runs.
  static double nextFrameDate(double lastFrame);
  // Ends everything (a harness tearing down).
  static void reset();
};

}  // namespace kit::ui
