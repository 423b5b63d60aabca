#include "playfield/ScoreView.h"

#include <string>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/GraphicsContext.h"
#include "playfield/GameView.h"
#include "playfield/SheetRules.h"

namespace popsheet {

using kit::foundation::Timer;
using kit::graphics::Color;
using kit::graphics::Font;
using kit::graphics::LineBreakMode;
using kit::graphics::Rect;
using kit::graphics::TextAlignment;

namespace {
constexpr double kTickInterval = rules::kTickInterval;
constexpr double kLabelSize = 16;
constexpr double kNumberSize = 22;
// The labels end at these x positions; the numbers start just after them.
const Rect kPoppedLabelRect(0, 16, 90, 30);
const Rect kSecondsLabelRect(0, 16, 272, 30);
constexpr kit::graphics::Point kPoppedNumberAt{94, 13};
constexpr kit::graphics::Point kSecondsNumberAt{277, 13};
}  // namespace

ScoreView::ScoreView(Rect frame) : View(frame) {}

ScoreView::~ScoreView() {
  if (countdown) {
    countdown->invalidate();
    countdown.reset();
  }
}

void ScoreView::startGame() {
  kit::ui::Application::sharedApplication().endIgnoringInteractionEvents();
  secondsRemaining = kRoundSeconds;
  _totalPopped = 0;
  // Only one countdown ever runs: one left over from an unfinished round is stopped.
  if (countdown) countdown->invalidate();
  countdown = Timer::scheduledTimerWithTimeInterval(
      kTickInterval, [this](const std::shared_ptr<Timer>& timer) { tickTock(timer); }, true);
  setNeedsDisplay();
}

void ScoreView::tickTock(const std::shared_ptr<Timer>&) {
  auto self = weak_from_this().lock();  // an observer of "Game Over" may drop the header's last owner
  --secondsRemaining;
  if (secondsRemaining == 0) {
    if (_delegate) _delegate->playSound(sound::kHorn);
    if (countdown) {
      countdown->invalidate();
      countdown.reset();
    }
    if (_delegate) _delegate->countdownEnded();
    // Observers hear of it before the redraw is asked for.
    kit::foundation::NotificationCenter::defaultCenter().postNotificationName(
        kGameOverNotification, this, kit::foundation::Value{{kFinalScoreKey, _totalPopped}});
  } else if (secondsRemaining <= kTickingSeconds) {
    if (_delegate) _delegate->playSound(sound::kTickin2);
  }
  setNeedsDisplay();
}

void ScoreView::addToScore(int points) {
  _totalPopped += points;
  setNeedsDisplay();
}

void ScoreView::drawRect(Rect rect) {
  auto* canvas = kit::ui::currentContext();
  if (!canvas) return;
  auto backdrop = kit::graphics::Image::imageNamed(kBackdropImage);
  canvas->drawImageInRect(backdrop.get(), rect);

  canvas->setFillColor(Color::whiteColor());
  Font label = Font::fontWithName(kLabelFont, kLabelSize);
  auto& bundle = kit::foundation::Bundle::mainBundle();
  canvas->drawTextInRect(bundle.localizedStringForKey(kPoppedKey), kPoppedLabelRect, label, LineBreakMode::Clip,
                         TextAlignment::Right);
  canvas->drawTextInRect(bundle.localizedStringForKey(kSecondsKey), kSecondsLabelRect, label, LineBreakMode::Clip,
                         TextAlignment::Right);

  if (secondsRemaining == 0) return;
  canvas->setFillColor(style::kDigitsColor);
  Font number = Font::fontWithName(kNumberFont, kNumberSize);
  canvas->drawTextAtPoint(std::to_string(_totalPopped), kPoppedNumberAt, number);
  canvas->drawTextAtPoint(std::to_string(secondsRemaining), kSecondsNumberAt, number);
}

}  // namespace popsheet
