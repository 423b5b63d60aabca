/*
 * Shows achievement titles one at a time, each in a banner view that drives itself.
 * showBannerWithTitle queues a title and, when nothing shows, calls showNext, which puts a banner
 * for the front title in the key window and slides it in. Each animation's stop callback starts
 * the next step: slideIn, slideOut, bannerDone, then showNext again. The banners share one queue
 * without a lock, so all of this must stay on the main thread.
 */
#include "kit/services/games/AchievementBanner.h"

#include <deque>

#include "kit/foundation/Bundle.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Shapes.h"
#include "kit/services/games/TextFitting.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/ViewAnimation.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit::services::games {

using graphics::Color;
using graphics::Font;
using graphics::Rect;
using ui::ViewAnimation;

namespace {

// The banner on screen (or sliding), and the titles waiting for it to go. A banner whose window has
// gone (a harness torn down mid-slide) no longer counts, and its queue goes with it.
struct Queue {
  // Weak, so the queue does not keep a banner alive; the pending animation callback does.
  std::weak_ptr<AchievementBanner> showing;
  std::deque<std::string> waiting;
};

Queue& queue() {
  static Queue q;
  return q;
}

bool isShowing() {
  auto banner = queue().showing.lock();
  return banner && banner->window();
}

Rect shownFrame() {
  double x = (ui::Screen::kWidth - AchievementBanner::kWidth) / 2;
  return Rect(x, ui::Screen::statusBarHeight() + AchievementBanner::kGapBelowStatusBar, AchievementBanner::kWidth,
              AchievementBanner::kHeight);
}

// Moves the frame up until its bottom edge is 2 points above the screen. The status bar's height
// cancels out: with a height of 50 the top is always at -52.
Rect hiddenFrame() { return shownFrame().offset(0, -(shownFrame().maxY() + 2)); }

const Color kBackground = Color::colorWithRed(0.11, 0.12, 0.16, 0.96);
const Color kEdge = Color::colorWithRed(0.98, 0.76, 0.26, 0.55);
const Color kGold = Color::colorWithRed(0.98, 0.76, 0.26, 1);
const Color kCaption = Color::colorWithRed(0.98, 0.80, 0.40, 1);
const Color kTitle = Color::colorWithRed(0.96, 0.96, 0.98, 1);
const Color kBadgeMark = Color::colorWithRed(0.16, 0.12, 0.04, 1);

}  // namespace

void AchievementBanner::showBannerWithTitle(std::string title) {
  // Titles left behind by a banner that lost its window are dropped before the new one joins, or
  // they would show first.
  if (!isShowing()) queue().waiting.clear();
  queue().waiting.push_back(std::move(title));
  // While a banner shows, the title just waits: that banner's bannerDone will fetch it.
  if (!isShowing()) showNext();
}

void AchievementBanner::showNext() {
  auto& q = queue();
  q.showing.reset();
  ui::Window* window = ui::Window::keyWindow();
  if (!window || q.waiting.empty()) {
    q.waiting.clear();
    return;
  }
  auto banner = std::make_shared<AchievementBanner>(std::move(q.waiting.front()));
  q.waiting.pop_front();
  q.showing = banner;
  window->addSubview(banner);
  banner->slideIn();
}

AchievementBanner::AchievementBanner(std::string title) : View(hiddenFrame()), _title(std::move(title)) {
  setUserInteractionEnabled(false);  // a touch goes through to the game beneath
}

void AchievementBanner::slideIn() {
  // The stop callback holds self, so the banner lives until the slide ends even if its window lets
  // go of it.
  auto self = std::static_pointer_cast<AchievementBanner>(shared_from_this());
  ViewAnimation::beginAnimations("AchievementBannerIn");
  ViewAnimation::setAnimationDuration(kSlideDuration);
  ViewAnimation::setAnimationCurve(ui::AnimationCurve::EaseOut);
  ViewAnimation::setAnimationDidStop([self](const std::string&, bool) { self->slideOut(); });
  setFrame(shownFrame());
  ViewAnimation::commitAnimations();
}

void AchievementBanner::slideOut() {
  auto self = std::static_pointer_cast<AchievementBanner>(shared_from_this());
  ViewAnimation::beginAnimations("AchievementBannerOut");
  // The stay is the delay before this slide, so a banner takes 0.3 + 2.0 + 0.3 = 2.6 seconds in
  // all.
  ViewAnimation::setAnimationDelay(kStayDuration);
  ViewAnimation::setAnimationDuration(kSlideDuration);
  ViewAnimation::setAnimationCurve(ui::AnimationCurve::EaseIn);
  ViewAnimation::setAnimationDidStop([self](const std::string&, bool) { self->bannerDone(); });
  setFrame(hiddenFrame());
  ViewAnimation::commitAnimations();
}

void AchievementBanner::bannerDone() {
  removeFromSuperview();
  // A banner that lost its window may finish after a newer one took its place; only the current
  // one may start the next, or two would overlap.
  if (queue().showing.lock().get() == this) showNext();
}

void AchievementBanner::drawRect(Rect) {
  auto* canvas = ui::currentContext();
  if (!canvas) return;
  Rect b = bounds();
  canvas->setFillColor(kEdge);
  fillRoundedRect(*canvas, b, 12);
  canvas->setFillColor(kBackground);
  // The inset leaves a 1 point edge, and the radius shrinks by the same point so both corners stay
  // concentric.
  fillRoundedRect(*canvas, b.inset(1, 1), 11);

  // A gold badge with a star.
  Rect badge(10, (b.height() - 32) / 2, 32, 32);
  canvas->setFillColor(kGold);
  // A radius of half the 32 point side makes the badge a circle.
  fillRoundedRect(*canvas, badge, 16);
  Font star = Font::boldSystemFontOfSize(18);
  canvas->setFillColor(kBadgeMark);
  canvas->drawTextInRect("\u2605",
                         Rect(badge.minX(), badge.midY() - star.lineHeight() / 2, badge.width(), star.lineHeight()),
                         star, graphics::LineBreakMode::Clip, graphics::TextAlignment::Center);

  double textX = badge.maxX() + 10;
  // At a width of 300 the text starts at 10 + 32 + 10 = 52 and gets 300 - 52 - 12 = 236 points.
  double textWidth = b.width() - textX - 12;
  Font caption = Font::boldSystemFontOfSize(11);
  FittedText title = fitText(_title, Font::boldSystemFontOfSize(15), textWidth, 11);
  // Centres caption and title as one block, using the line height of the font that fitText chose.
  double top = (b.height() - caption.lineHeight() - title.font.lineHeight()) / 2;
  canvas->setFillColor(kCaption);
  canvas->drawTextInRect(foundation::Bundle::mainBundle().localizedStringForKey("Achievements"),
                         Rect(textX, top, textWidth, caption.lineHeight()), caption, graphics::LineBreakMode::Clip,
                         graphics::TextAlignment::Left);
  canvas->setFillColor(kTitle);
  canvas->drawTextInRect(title.text, Rect(textX, top + caption.lineHeight(), textWidth, title.font.lineHeight()),
                         title.font, graphics::LineBreakMode::Clip, graphics::TextAlignment::Left);
}

}  // namespace kit::services::games
