#include "playfield/ScoreView.h"

#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Canvas.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/PartView.h"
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

// One of the header's numbers at its point of the strip, a view of its own (a pop changes the count:
// it redraws these pixels, not the strip's backdrop and both labels): from a little left of and
// above the point to the strip's bottom and right edges, so the digits are cut where the strip's own
// picture would cut them. VALUE is none when no number shows.
std::shared_ptr<kit::ui::View> headerNumber(kit::graphics::Point at, kit::graphics::Size strip,
                                            std::function<std::optional<int>()> value) {
  constexpr double ink = kit::ui::PartView::kTextInk;
  return std::make_shared<kit::ui::PartView>(
      Rect(at.x - ink, at.y - ink, strip.width - at.x + ink, strip.height - at.y + ink),
      [at, value = std::move(value)](kit::graphics::Canvas& canvas) {
        auto shown = value();
        if (!shown) return;
        canvas.setFillColor(style::kDigitsColor);
        canvas.drawTextAtPoint(std::to_string(*shown), at, Font::fontWithName(ScoreView::kNumberFont, kNumberSize));
      });
}
}  // namespace

ScoreView::ScoreView(Rect frame) : View(frame) {
  // The numbers show only while a round runs.
  _poppedNumber = headerNumber(kPoppedNumberAt, frame.size, [this]() -> std::optional<int> {
    if (secondsRemaining == 0) return std::nullopt;
    return _totalPopped;
  });
  _secondsNumber = headerNumber(kSecondsNumberAt, frame.size, [this]() -> std::optional<int> {
    if (secondsRemaining == 0) return std::nullopt;
    return secondsRemaining;
  });
  addSubview(_poppedNumber);
  addSubview(_secondsNumber);
}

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
  _poppedNumber->setNeedsDisplay();
  _secondsNumber->setNeedsDisplay();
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
  // What a redraw of the whole strip showed: both numbers as they stand (none once the round is over).
  _poppedNumber->setNeedsDisplay();
  _secondsNumber->setNeedsDisplay();
}

void ScoreView::addToScore(int points) {
  _totalPopped += points;
  _poppedNumber->setNeedsDisplay();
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

  // The numbers are views of their own (headerNumber).
}

}  // namespace popsheet
