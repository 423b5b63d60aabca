#pragma once
// One bubble of the sheet: a 58 x 58 view, whole or popped. A touch that begins on a whole bubble pops
// it; the bubble decides what the pop is worth (1, 2 or 5 points), tells its delegate, asks for a
// sound, shows a 2X or 5X badge for a bonus and inflates again by itself 2 to 11 seconds later.
//
// What a pop is worth and when the bubble inflates again are the sheet's rules (playfield/SheetRules),
// drawn from the round's outcome stream (kit::random()) in a fixed order: a (the plain sound), b (the
// 5X draw), c (the 2X draw) and the re-inflation delay. Every redraw of a popped bubble draws which of
// the five popped pictures it shows from the picture stream (kit::pictureRandom()).
//
// Main thread only. Destruction cancels a pending re-inflation, so its timer never reaches a dead bubble.

#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"
#include "playfield/BubbleDelegate.h"

namespace popsheet {

class BubbleView : public kit::ui::View, public kit::ui::AnimationDelegate {
 public:
  static constexpr const char* kUnpoppedImage = "Unpopped.png";
  static constexpr const char* kPoppedImageFormat = "Popped_%i.png";  // 1 to 5
  static constexpr const char* kBadgeImageFormat = "%dX.png";         // 2X.png, 5X.png
  static constexpr const char* kPopSoundFormat = "pop%i";             // pop1 to pop3
  static constexpr const char* kFadeKey = "5x";                       // for both badges
  static constexpr const char* kWiggleKey = "wiggle";
  static constexpr const char* kStopWaitingLog = "Stop waiting for the inflate";

  // initWithFrame: a clear background, whole.
  explicit BubbleView(kit::graphics::Rect frame);
  ~BubbleView() override;

  // The pop; only the beginning of a touch counts, and only on a whole bubble.
  void touchesBegan(const kit::ui::TouchSet& touches, const kit::ui::Event* event) override;
  // The keyboard's focus ring goes over the bubbles, whole or popped (a press is a touch).
  bool canBecomeFocused() const override { return true; }
  // Re-inflation, called by the timer that fired (a stale timer only stamps inflatedAt).
  void inflate(const std::shared_ptr<kit::foundation::Timer>& timer);
  // Makes the bubble whole at once without a sound and cancels a pending re-inflation. inflatedAt
  // stays as it was, and a badge that shows finishes its fade.
  void resetBubble();
  // Shows the badge for MULTIPLIER (2 or 5): it wiggles and fades out in 1.2 s, then removes itself.
  void showSpecialBubble(int multiplier);
  // The badge's fade has ended (whatever FINISHED says): the badge goes.
  void animationDidStop(kit::ui::BasicAnimation& animation, bool finished) override;
  // Hands NAME on to the delegate unchanged.
  void playSound(const std::string& name);
  void drawRect(kit::graphics::Rect rect) override;

  // The moment of the last re-inflation by the bubble's own timer; none until the first one. Never
  // cleared while the bubble lives, so it carries over from one round to the next.
  const std::optional<kit::foundation::Date>& inflatedAt() const { return _inflatedAt; }
  void setInflatedAt(std::optional<kit::foundation::Date> date) { _inflatedAt = date; }
  // The board; not owned. The board owns the bubble and clears this before it goes.
  BubbleDelegate* delegate() const { return _delegate; }
  void setDelegate(BubbleDelegate* delegate) { _delegate = delegate; }

  // State. waitToInflate is set only while popped is true.
  bool popped = false;
  std::shared_ptr<kit::foundation::Timer> waitToInflate;  // the pending re-inflation, or null
  std::shared_ptr<kit::ui::ImageView> specialBubble;      // the badge now showing, or null

 private:
  std::optional<kit::foundation::Date> _inflatedAt;
  BubbleDelegate* _delegate = nullptr;
};

}  // namespace popsheet
