#include "playfield/BubbleView.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/Round.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Image.h"
#include "kit/ui/GraphicsContext.h"
#include "playfield/SheetRules.h"

namespace popsheet {

using kit::foundation::Date;
using kit::foundation::RunLoop;
using kit::foundation::Timer;
using kit::graphics::Image;
using kit::graphics::Rect;
using kit::ui::BasicAnimation;

namespace {
constexpr long kPoppedImages = 5;
constexpr double kFadeDuration = 1.2;
constexpr double kWiggleDuration = 0.2;
constexpr float kWiggleRepeats = 5;
constexpr double kWiggleAngle = 0.2;  // radians about the z axis
// A badge fading and wiggling looks the same at 30 frames a second as at the screen's 60; with a tap
// every tenth of a second one is nearly always on screen, and the frames are what a round costs.
constexpr double kBadgeFrameRate = 30;
}  // namespace

BubbleView::BubbleView(Rect frame) : View(frame) {
  setBackgroundColor(kit::graphics::Color::clearColor());
  popped = false;
}

BubbleView::~BubbleView() {
  if (waitToInflate) {
    kit::foundation::log(kStopWaitingLog);
    waitToInflate->invalidate();
    waitToInflate.reset();
  }
  _inflatedAt.reset();
  if (specialBubble) {
    // The badge dies with us unless someone else holds it; either way its fade must not call back.
    if (auto fade = specialBubble->layer().animationForKey(kFadeKey)) fade->setDelegate(nullptr);
    specialBubble.reset();
  }
}

void BubbleView::touchesBegan(const kit::ui::TouchSet&, const kit::ui::Event*) {
  if (popped) return;
  popped = true;
  setNeedsDisplay();

  // What the pop is worth is the sheet's rule; the time since the last re-inflation counts in the
  // round's microseconds, as the round's record does.
  std::optional<std::int64_t> sinceInflated;
  if (_inflatedAt) {
    sinceInflated = kit::foundation::roundMicros(Date::date()) - kit::foundation::roundMicros(*_inflatedAt);
  }
  rules::Pop pop = rules::decidePop(sinceInflated, kit::random);

  if (pop.points == 5) {
    if (_delegate) _delegate->pop(5);
    playSound(sound::kSillyPop);
    showSpecialBubble(5);
  } else if (pop.points == 2) {
    if (_delegate) _delegate->pop(2);
    playSound(sound::kBonus2);
    showSpecialBubble(2);
  } else {
    if (_delegate) _delegate->pop(1);
    playSound(kit::format(kPopSoundFormat, pop.plainSound));
  }

  double delay = static_cast<double>(pop.inflateAfterSeconds);
  waitToInflate = Timer::timerWithTimeInterval(
      delay, [this](const std::shared_ptr<Timer>& timer) { inflate(timer); }, false);
  RunLoop::main().addTimer(waitToInflate);
}

void BubbleView::inflate(const std::shared_ptr<Timer>& timer) {
  _inflatedAt = Date::date();
  if (timer != waitToInflate) return;
  popped = false;
  waitToInflate.reset();
  playSound(sound::kInflate);
  setNeedsDisplay();
}

void BubbleView::resetBubble() {
  if (waitToInflate) {
    waitToInflate->invalidate();
    waitToInflate.reset();
  }
  if (popped) {
    popped = false;
    setNeedsDisplay();
  }
}

void BubbleView::showSpecialBubble(int multiplier) {
  // A badge still fading (a reset bubble popped again within 1.2 s) makes way for the new one: its
  // fade is stopped, which reports to animationDidStop and removes it.
  if (specialBubble) specialBubble->layer().removeAllAnimations();

  specialBubble = std::make_shared<kit::ui::ImageView>(Image::imageNamed(kit::format(kBadgeImageFormat, multiplier)));
  specialBubble->setFrame(bounds());

  // Both start at once, linearly, from the layer's present values.
  auto fade = BasicAnimation::animationWithKeyPath("opacity");
  fade->setDuration(kFadeDuration);
  fade->setRepeatCount(0);
  fade->setAutoreverses(false);
  fade->setRemovedOnCompletion(false);
  fade->setFillMode(kit::ui::FillMode::Forwards);
  fade->setToValue(0.0);
  fade->setDelegate(this);
  fade->setFrameRate(kBadgeFrameRate);
  specialBubble->layer().addAnimation(fade, kFadeKey);

  // Five cycles would take 2.0 s; the fade's end cuts the wiggle off.
  auto wiggle = BasicAnimation::animationWithKeyPath("transform");
  wiggle->setDuration(kWiggleDuration);
  wiggle->setRepeatCount(kWiggleRepeats);
  wiggle->setAutoreverses(true);
  wiggle->setRemovedOnCompletion(false);
  wiggle->setFrameRate(kBadgeFrameRate);
  wiggle->setToValue(specialBubble->layer().transform().rotate(kWiggleAngle, 0, 0, 1));
  specialBubble->layer().addAnimation(wiggle, kWiggleKey);

  addSubview(specialBubble);
}

void BubbleView::animationDidStop(BasicAnimation&, bool) {
  if (!specialBubble) return;
  auto badge = specialBubble;  // alive until it has left the bubble
  specialBubble.reset();
  badge->layer().removeAllAnimations();
  badge->removeFromSuperview();
}

void BubbleView::playSound(const std::string& name) {
  if (_delegate) _delegate->playSound(name);
}

void BubbleView::drawRect(Rect rect) {
  auto* canvas = kit::ui::currentContext();
  if (!canvas) return;
  if (!popped) {
    auto image = Image::imageNamed(kUnpoppedImage);
    canvas->drawImageInRect(image.get(), rect, kit::graphics::BlendMode::Normal, 1.0);
    return;
  }
  // A new pick at every redraw, so a popped bubble may change its look; from the picture stream, so
  // the frames a machine draws never change what a pop is worth.
  long i = kit::pictureRandom() % kPoppedImages + 1;
  auto image = Image::imageNamed(kit::format(kPoppedImageFormat, i));
  canvas->drawImageInRect(image.get(), rect.inset(1, 1), kit::graphics::BlendMode::Normal, 1.0);
}

}  // namespace popsheet
