// A frame drawn from the damage alone must show exactly what a whole new frame shows: over a round
// with pops, double pops and their badges, the countdown, a completion banner sliding in and out,
// the flip to the board and Play Again fading in, the kept picture is compared with a full
// recomposite, pixel for pixel. A layer change that forgets to damage where it was or where it is
// leaves stale pixels, and this test names the first one.

#include <gtest/gtest.h>

#include <cstring>

#include "app/PopsheetAppDelegate.h"
#include "flow/MainViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/graphics/CairoCanvas.h"
#include "kit/services/games/AchievementBanner.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

using kit::backend::headless::Harness;
using kit::graphics::CairoCanvas;
using kit::ui::Compositor;

namespace {

constexpr double kScale = 2;
constexpr double kFrame = 1.0 / 60.0;

class FrameDamageTest : public ::testing::Test {
 protected:
  Harness harness{Harness::Options{.scale = kScale}};
  std::unique_ptr<popsheet::PopsheetAppDelegate> app = std::make_unique<popsheet::PopsheetAppDelegate>();
  int width = static_cast<int>(kit::ui::Screen::kWidth * kScale);
  int height = static_cast<int>(kit::ui::Screen::bounds().height() * kScale);
  CairoCanvas kept{width, height, kScale};
  Compositor compositor;
  kit::ui::StatusBar bar{true, "09:41", false, false};
  int frames = 0, compared = 0, drawnFrames = 0;

  void SetUp() override { app->applicationDidFinishLaunching(); }
  void TearDown() override { app.reset(); }

  // One frame from the damage; every COMPARE-th one (and each one while CLOSE is set) is checked.
  void frame(bool close) {
    auto* window = kit::ui::Window::keyWindow();
    auto damage = compositor.composeFrame(window, kept, width, height, kScale, bar);
    drawnFrames += !damage.empty();
    ++frames;
    if (!close && frames % 15 != 0) return;
    ++compared;
    CairoCanvas whole(width, height, kScale);
    if (window) Compositor::render(*window, whole, kScale, bar);
    const auto* a = kept.pixelData();
    const auto* b = whole.pixelData();
    for (int y = 0; y < height; ++y) {
      auto rowA = a + static_cast<std::ptrdiff_t>(y) * kept.stride();
      auto rowB = b + static_cast<std::ptrdiff_t>(y) * whole.stride();
      if (std::memcmp(rowA, rowB, static_cast<std::size_t>(width) * 4) == 0) continue;
      int x = 0;
      while (std::memcmp(rowA + 4 * x, rowB + 4 * x, 4) == 0) ++x;
      FAIL() << "stale pixel at (" << x << ", " << y << ") at t = " << harness.now() << " s, frame " << frames;
    }
  }
  // Runs frames at 60 Hz for SECONDS.
  void run(double seconds, bool close) {
    for (double t = 0; t < seconds - 1e-9 && !HasFatalFailure(); t += kFrame) {
      harness.advance(kFrame);
      frame(close);
    }
  }
};

TEST_F(FrameDamageTest, EveryFrameFromDamageEqualsAWholeRecompositeOverARound) {
  frame(true);
  run(1.2, true);  // the start banner and the countdown's first ticks
  // Single pops, then two fingers at once for a double pop and its badge.
  for (double x : {32.0, 83.0, 134.0, 185.0}) {
    harness.tap(x, 93 + (x == 83 || x == 185 ? 29 : 0));
    run(0.1, true);
  }
  harness.down(1, {236, 93});
  harness.down(2, {287, 122});
  harness.up(1, {236, 93});
  harness.up(2, {287, 122});
  run(0.8, true);
  kit::services::games::AchievementBanner::showBannerWithTitle("Casual Popper");
  run(3.0, true);  // slides in, stays, slides out
  bar.time = "09:42";  // the status bar's clock turns over
  run(0.1, true);
  bar.networkActivity = true;
  run(0.3, true);
  bar.networkActivity = false;
  // The rest of the round, the flip to the board and Play Again fading in.
  run(44.0 - harness.now(), false);
  run(4.0, true);
  EXPECT_GT(compared, 200);
  // Between the countdown's ticks and animations nothing changes: those frames draw nothing.
  EXPECT_LT(drawnFrames, frames);
}

}  // namespace
