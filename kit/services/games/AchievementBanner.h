#pragma once
// The banner that announces a completed achievement: it slides down from the top of the screen to
// just below the status bar, stays about two seconds and slides back up, then removes itself.
// Banners asked for while one shows wait their turn and follow it.

#include <memory>
#include <string>

#include "kit/ui/View.h"

namespace kit::services::games {

class AchievementBanner : public ui::View {
 public:
  static constexpr double kSlideDuration = 0.3;
  static constexpr double kStayDuration = 2.0;  // fully in view, between the two slides
  static constexpr double kWidth = 300;
  static constexpr double kHeight = 50;
  static constexpr double kGapBelowStatusBar = 4;

  // Shows TITLE in a banner over the key window (after the ones already waiting). Without a key
  // window nothing is shown.
  static void showBannerWithTitle(std::string title);

  explicit AchievementBanner(std::string title);

  const std::string& title() const { return _title; }
  void drawRect(graphics::Rect rect) override;

 private:
  static void showNext();
  void slideIn();
  void slideOut();
  void bannerDone();

  std::string _title;
};

}  // namespace kit::services::games
