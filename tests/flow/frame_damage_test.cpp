// A frame drawn from the damage alone must show exactly what a whole new frame shows: over a round
// with pops, double pops and their badges, the countdown, a completion banner sliding in and out,
// the flip to the board and Play Again fading in, the kept picture is compared with a full
// recomposite, pixel for pixel. A layer change that forgets to damage where it was or where it is
// leaves stale pixels, and this test names the first one. The screen's picture is kept at the
// stores' density (the desktop) and at a fractional one, the stores blended larger (a phone's browser).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/PopsheetAppDelegate.h"
#include "flow/MainViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Clock.h"
#include "kit/graphics/CairoCanvas.h"
#include "kit/services/games/AchievementBanner.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

using kit::backend::headless::Harness;
using kit::graphics::CairoCanvas;
using kit::ui::Compositor;

namespace {

constexpr double kScale = 2;  // the backing stores'
constexpr double kFrame = 1.0 / 60.0;

// A screen that turns flips itself (the browser's): keeps the flips of the last frame.
class Stage final : public kit::ui::FlipStage {
 public:
  std::vector<kit::ui::FlipPlan> flips;
  int framesWithFlips = 0;
  void showFlips(const std::vector<kit::ui::FlipPlan>& shown) override {
    flips = shown;
    framesWithFlips += !shown.empty();
  }
  // The key of FLIP's face that stands at this moment, when one does (the compositor moves evenly between).
  static const kit::ui::FlipKey* keyNow(const kit::ui::FlipPlan& flip, const kit::ui::FlipTrack& face) {
    double at = (kit::foundation::Clock::current().now() - flip.begin) / flip.duration;
    for (const auto& key : face.keys) {
      if (std::fabs(key.at - at) < 1e-9) return &key;
    }
    return nullptr;
  }
};

// The parameter: the screen's pixels per point.
class FrameDamageTest : public ::testing::TestWithParam<double> {
 protected:
  Harness harness{Harness::Options{.scale = kScale}};
  std::unique_ptr<popsheet::PopsheetAppDelegate> app = std::make_unique<popsheet::PopsheetAppDelegate>();
  double screenScale = GetParam();
  // Stores blended larger are sampled between their pixels, and a clip at a damage rectangle's edge
  // may round such a pixel one unit apart from the whole picture's; a stale pixel is far more off.
  int tolerance = screenScale == kScale ? 0 : 2;
  int width = static_cast<int>(std::lround(kit::ui::Screen::kWidth * screenScale));
  int height = static_cast<int>(std::lround(kit::ui::Screen::bounds().height() * screenScale));
  CairoCanvas kept{width, height, screenScale};
  Compositor compositor;
  kit::ui::StatusBar bar{true, "09:41", false, false};
  int frames = 0, compared = 0, drawnFrames = 0;
  Stage* stage = nullptr;  // when flips turn on a stage: its faces are shown over the kept picture
  int drawnWithFaces = 0;  // frames that drew something while a flip was on the stage
  int stagedCompared = 0;  // frames compared with the stage's faces shown over the kept picture

  void SetUp() override { app->applicationDidFinishLaunching(); }
  void TearDown() override { app.reset(); }

  // One frame from the damage; every COMPARE-th one (and each one while CLOSE is set) is checked.
  void frame(bool close) {
    auto* window = kit::ui::Window::keyWindow();
    auto damage = compositor.composeFrame(window, kept, width, height, screenScale, bar, kScale);
    drawnFrames += !damage.empty();
    bool staged = stage && !stage->flips.empty();
    drawnWithFaces += staged && !damage.empty();
    ++frames;
    if (!close && frames % 15 != 0) return;
    // A frame between the stage's keys is not compared: the page's compositor moves between them.
    // Nor, at a density other than the stores', one that shows the screen's own picture turning: it
    // was blended once from the stores, the whole picture's flip blends a picture of them again, and
    // the two differ at every sharp edge (the same density compares them exactly).
    if (staged) {
      for (const auto& flip : stage->flips) {
        for (const auto& face : flip.faces) {
          const auto* key = Stage::keyNow(flip, face);
          if (!key || (face.screen && key->alpha > 0 && screenScale != kScale)) return;
        }
      }
      ++stagedCompared;
    }
    ++compared;
    CairoCanvas whole(width, height, screenScale);
    if (window) Compositor::render(*window, whole, kScale, bar);
    // What the screen shows: the kept picture, and the stage's faces over it as the browser shows them;
    // a face that is the screen's own picture is the kept picture moved, with black under it.
    CairoCanvas shown(width, height, screenScale);
    if (staged) {
      kit::graphics::Rect all(0, 0, width / screenScale, height / screenScale);
      auto picture = kept.makeImage();
      auto screenTurns = std::find_if(stage->flips.begin(), stage->flips.end(),
                                      [](const auto& flip) { return flip.faces[0].screen; });
      if (screenTurns != stage->flips.end()) {
        shown.setFillColor(screenTurns->faces[0].under);
        shown.fillRect(all);
      } else {
        shown.drawImageInRect(picture.get(), all);
      }
      for (const auto& flip : stage->flips) {
        for (const auto& face : flip.faces) {
          const auto* key = Stage::keyNow(flip, face);
          if (key->alpha <= 0) continue;
          kit::graphics::CanvasStateSaver saver(shown);
          shown.concat(key->transform);
          shown.setAlpha(key->alpha);
          kit::graphics::Rect own(0, 0, face.size.width, face.size.height);
          shown.drawImageInRect(face.screen ? picture.get() : face.picture, own);
          shown.setFillColor(kit::graphics::Color::colorWithWhite(0, key->shade));
          if (key->shade > 0) shown.fillRect(own);
        }
      }
    }
    const CairoCanvas& seen = staged ? shown : kept;
    const auto* a = seen.pixelData();
    const auto* b = whole.pixelData();
    for (int y = 0; y < height; ++y) {
      auto rowA = a + static_cast<std::ptrdiff_t>(y) * seen.stride();
      auto rowB = b + static_cast<std::ptrdiff_t>(y) * whole.stride();
      if (std::memcmp(rowA, rowB, static_cast<std::size_t>(width) * 4) == 0) continue;
      for (int x = 0; x < width * 4; ++x) {
        if (std::abs(rowA[x] - rowB[x]) <= tolerance) continue;
        FAIL() << "stale pixel at (" << x / 4 << ", " << y << ") at t = " << harness.now() << " s, frame " << frames;
      }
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

TEST_P(FrameDamageTest, EveryFrameFromDamageEqualsAWholeRecompositeOverARound) {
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

// The browser's screen: no status bar of the kit's, the game has the whole screen.
class StagedFrameDamageTest : public FrameDamageTest {
 protected:
  void SetUp() override {
    kit::ui::Screen::setStatusBarHidden(true);
    FrameDamageTest::SetUp();
  }
  void TearDown() override {
    FrameDamageTest::TearDown();
    kit::ui::Screen::setStatusBarHidden(false);
  }
};

// In the browser the flip turns on the page's compositor (a FlipStage, handed the flip's course):
// at each of its keys, the kept picture with the faces over it as the key places them shows what the
// picture alone would. The field as the screen shows it is the first face, so no frame of the turn
// draws anything, and the first after it draws the board whole.
TEST_P(StagedFrameDamageTest, AFlipOnAStageShowsTheSameAtEveryKeyAndDrawsNothingWhileItTurns) {
  Stage turning;
  stage = &turning;
  compositor.setFlipStage(stage);
  bar.visible = false;  // the browser's screen has no status bar of the kit's
  frame(true);
  while (turning.flips.empty() && harness.now() < 60 && !HasFatalFailure()) {
    harness.advance(kFrame);
    frame(false);
  }
  ASSERT_EQ(turning.flips.size(), 1u) << "the flip to the board turns on the stage";
  const auto flip = turning.flips[0];
  ASSERT_EQ(flip.faces.size(), 2u);
  EXPECT_GE(flip.faces[0].keys.size(), 52u) << "a key every 60th of a second of the 0.85 s";
  EXPECT_TRUE(flip.faces[0].screen) << "the field as the screen shows it turns";
  EXPECT_FALSE(flip.faces[1].screen);
  for (const auto& key : flip.faces[0].keys) {
    double wait = flip.begin + key.at * flip.duration - kit::foundation::Clock::current().now();
    if (wait > 0) harness.advance(wait);
    frame(true);
    if (turning.flips.empty()) break;  // the end: the next frame shows the board on its own
  }
  run(1.0, true);
  EXPECT_GT(stagedCompared, screenScale == kScale ? 40 : 20) << "the flip's keys compared";
  EXPECT_TRUE(turning.flips.empty()) << "and left the stage when it ended";
  EXPECT_EQ(drawnWithFaces, 0);
}

INSTANTIATE_TEST_SUITE_P(ScreenDensities, FrameDamageTest, ::testing::Values(kScale, 2.5),
                         [](const auto& info) { return info.param == kScale ? "AsTheStores" : "Fractional"; });
INSTANTIATE_TEST_SUITE_P(ScreenDensities, StagedFrameDamageTest, ::testing::Values(kScale, 2.5),
                         [](const auto& info) { return info.param == kScale ? "AsTheStores" : "Fractional"; });

}  // namespace
