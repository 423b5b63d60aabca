// Animations: exact completion times, delays, presentation against model values, removal, flips.

#include <gtest/gtest.h>

#include <cmath>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/graphics/CairoCanvas.h"
#include "kit/graphics/Engine.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/OffscreenCanvas.h"
#include "kit/ui/AnimationSystem.h"
#include "kit/ui/Application.h"
#include "kit/ui/BasicAnimation.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/KeyboardBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewAnimation.h"
#include "kit/ui/Window.h"

using namespace kit::ui;
using kit::graphics::Rect;
using kit::graphics::Transform3D;

namespace {

class AnimationTest : public ::testing::Test {
 protected:
  kit::backend::headless::Harness harness;
  std::shared_ptr<Window> window = std::make_shared<Window>(Screen::bounds());
  std::shared_ptr<View> root = std::make_shared<View>(Screen::applicationFrame());
  std::vector<std::pair<std::string, double>> stops;

  void SetUp() override {
    window->makeKeyAndVisible();
    window->addSubview(root);
  }
  ViewAnimation::DidStop recordStop() {
    return [this](const std::string& name, bool finished) {
      EXPECT_TRUE(finished);
      stops.emplace_back(name, harness.now());
    };
  }
};

TEST_F(AnimationTest, BlockCompletesAtItsExactEndAfterItsDelayAndShowsTheOldValueMeanwhile) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  root->addSubview(v);
  v->setAlpha(0);
  harness.advance(1.0);
  ViewAnimation::beginAnimations("");
  ViewAnimation::setAnimationDelay(0.5);
  ViewAnimation::setAnimationDuration(0.5);
  ViewAnimation::setAnimationDidStop(recordStop());
  v->setAlpha(1);
  ViewAnimation::commitAnimations();
  EXPECT_EQ(v->alpha(), 1);                            // the model changes at once
  EXPECT_EQ(v->layer().presentationOpacity(), 0);      // the screen does not
  harness.advance(0.5);
  EXPECT_EQ(v->layer().presentationOpacity(), 0);
  harness.advance(0.25);
  EXPECT_NEAR(v->layer().presentationOpacity(), 0.5, 1e-6);  // ease in-out passes halfway at half time
  EXPECT_TRUE(stops.empty());
  harness.advance(0.25);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_DOUBLE_EQ(stops[0].second, 2.0);
  EXPECT_EQ(v->layer().presentationOpacity(), 1);
}

// A cancellable did-stop is called only while its token lives: a destroyed, cancelled or replaced
// token drops the call, so an owner that goes before the block ends is never reached.
TEST_F(AnimationTest, CancellableDidStopIsCalledOnlyWhileItsTokenLives) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  root->addSubview(v);
  auto block = [&](const char* name) {
    ViewAnimation::beginAnimations(name);
    ViewAnimation::setAnimationDuration(0.5);
    auto token = ViewAnimation::setCancellableAnimationDidStop(recordStop());
    v->setAlpha(v->alpha() > 0.5 ? 0 : 1);
    ViewAnimation::commitAnimations();
    return token;
  };

  auto kept = block("kept");
  { auto dropped = block("destroyed"); }  // its owner went before the end
  auto cancelled = block("cancelled");
  cancelled.cancel();
  auto replaced = block("replaced");
  replaced = block("replacement");  // the earlier registration goes with the token it lived in
  DidStopToken moved = block("moved");
  DidStopToken into = std::move(moved);  // the call follows the token
  harness.advance(0.5);

  std::vector<std::string> names;
  for (auto& [name, when] : stops) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "replacement", "moved"}));
  kept.cancel();  // after the end: nothing left to cancel
  EXPECT_EQ(stops.size(), 3u);

  // Outside a block there is nothing to register.
  auto none = ViewAnimation::setCancellableAnimationDidStop(recordStop());
  harness.advance(1.0);
  EXPECT_EQ(stops.size(), 3u);
}

TEST_F(AnimationTest, DefaultBlockIsAFifthOfASecondAndFramesAnimateByCentreAndBounds) {
  auto v = std::make_shared<View>(Rect(0, 460, 320, 50));
  root->addSubview(v);
  ViewAnimation::beginAnimations("BannerSlide");
  ViewAnimation::setAnimationDidStop(recordStop());
  v->setFrame(Rect(0, 410, 320, 50));
  ViewAnimation::commitAnimations();
  harness.advance(0.1);
  EXPECT_NEAR(v->layer().presentationPosition().y, 460, 1e-6);
  harness.advance(0.1);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].first, "BannerSlide");
  EXPECT_NEAR(stops[0].second, 0.2, 1e-9);
}

struct StopRecorder : AnimationDelegate {
  std::vector<std::pair<bool, double>> stops;
  kit::backend::headless::Harness* harness = nullptr;
  std::function<void()> onStop;
  void animationDidStop(BasicAnimation&, bool finished) override {
    stops.emplace_back(finished, harness->now());
    if (onStop) onStop();
  }
};

// The badge of a bonus pop: a fade that stays at its end and a wiggle cut off by it.
TEST_F(AnimationTest, LayerAnimationsFadeHoldAndWiggleAndARemovalAfterTheEndSaysNothing) {
  auto badge = std::make_shared<View>(Rect(0, 0, 58, 58));
  root->addSubview(badge);
  StopRecorder fadeDelegate;
  fadeDelegate.harness = &harness;
  fadeDelegate.onStop = [&] { badge->layer().removeAllAnimations(); };
  auto fade = BasicAnimation::animationWithKeyPath("opacity");
  fade->setDuration(1.2);
  fade->setRemovedOnCompletion(false);
  fade->setFillMode(FillMode::Forwards);
  fade->setToValue(0.0);
  fade->setDelegate(&fadeDelegate);
  auto wiggle = BasicAnimation::animationWithKeyPath("transform");
  wiggle->setDuration(0.2);
  wiggle->setRepeatCount(5);
  wiggle->setAutoreverses(true);
  wiggle->setRemovedOnCompletion(false);
  wiggle->setToValue(badge->layer().transform().rotate(0.2, 0, 0, 1));
  badge->layer().addAnimation(fade, "5x");
  badge->layer().addAnimation(wiggle, "wiggle");

  harness.advance(0.6);
  EXPECT_NEAR(badge->layer().presentationOpacity(), 0.5, 1e-9);  // linear
  EXPECT_EQ(badge->layer().opacity(), 1.0);                      // the model is untouched
  auto angleAt = [&] { auto t = badge->layer().presentationTransform(); return std::atan2(t.m12, t.m11); };
  EXPECT_NEAR(angleAt(), 0.2, 1e-6);   // 0.6 s: out, back and out again
  harness.advance(0.1);
  EXPECT_NEAR(angleAt(), 0.1, 1e-6);   // halfway back
  harness.advance(0.5);
  ASSERT_EQ(fadeDelegate.stops.size(), 1u);
  EXPECT_TRUE(fadeDelegate.stops[0].first);
  EXPECT_NEAR(fadeDelegate.stops[0].second, 1.2, 1e-9);
  EXPECT_TRUE(badge->layer().animationKeys().empty());  // removed in the callback: no second report
  harness.advance(5);
  EXPECT_EQ(fadeDelegate.stops.size(), 1u);
}

// Frames follow the animations' needs: a layer animation with a rate of its own (a badge's fade at
// 30 a second) is drawn at that rate, on the window's 60 Hz grid otherwise; anything else that moves
// meanwhile is drawn at the screen's rate again, a change the player makes at once, a change of a
// timer's with the next step, and a still screen draws nothing.
TEST_F(AnimationTest, AnAnimationWithAFrameRateOfItsOwnIsDrawnNoMoreOftenThanThat) {
  auto badge = std::make_shared<View>(Rect(0, 0, 58, 58));
  auto other = std::make_shared<View>(Rect(100, 0, 58, 58));
  root->addSubview(badge);
  root->addSubview(other);
  harness.advance(1);
  auto& app = Application::sharedApplication();
  enum class Beside { Nothing, Block, Taps, TimerChanges };
  struct Case {
    const char* what;
    double rate;    // the badge's fade
    Beside beside;  // for the same second: a view block (every frame), or another view changing
                    // every tenth of a second by a tap (a pop) or by a timer (a bubble inflating)
    int fewest, most;  // frames drawn in that second
  };
  // Beside the taps: a frame for each tap as it comes, and the fade's steps from there on (a tap that
  // falls on a step may cost a frame of its own). The timer's changes cost none.
  for (const Case& c : {Case{"every frame", 0, Beside::Nothing, 59, 61}, Case{"stepped", 30, Beside::Nothing, 29, 31},
                        Case{"stepped at 15", 15, Beside::Nothing, 14, 16},
                        Case{"stepped beside a block", 30, Beside::Block, 59, 61},
                        Case{"stepped beside taps", 30, Beside::Taps, 30, 40},
                        Case{"stepped beside a timer's changes", 30, Beside::TimerChanges, 29, 31}}) {
    SCOPED_TRACE(c.what);
    auto fade = BasicAnimation::animationWithKeyPath("opacity");
    fade->setDuration(1.0);
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    fade->setFrameRate(c.rate);
    badge->layer().addAnimation(fade, "fade");
    if (c.beside == Beside::Block) {
      ViewAnimation::beginAnimations("");
      ViewAnimation::setAnimationDuration(1.0);
      other->setAlpha(other->alpha() > 0.5 ? 0 : 1);
      ViewAnimation::commitAnimations();
    }
    harness.advance(0.01);  // (changes come between the steps)
    int before = harness.framesDrawn();
    for (int step = 0; step < 20; ++step) {
      if (step % 2 == 0 && c.beside == Beside::Taps) {
        app.touchDown(1, {120, 20});
        other->setNeedsDisplay();
        app.touchUp(1, {120, 20});
        EXPECT_EQ(Compositor::nextFrameDate(), harness.now()) << "the player's change is drawn at once";
      } else if (step % 2 == 0 && c.beside == Beside::TimerChanges) {
        other->setNeedsDisplay();
        double due = Compositor::nextFrameDate();
        EXPECT_GT(due, harness.now()) << "a timer's change waits for the next step";
        EXPECT_LE(due, harness.now() + 1.0 / c.rate + 1e-9);
      }
      harness.advance(0.05);
    }
    EXPECT_GE(harness.framesDrawn() - before, c.fewest);
    EXPECT_LE(harness.framesDrawn() - before, c.most);
    harness.advance(0.1);  // the end's own frame
    before = harness.framesDrawn();
    harness.advance(1);
    EXPECT_EQ(harness.framesDrawn(), before) << "nothing moves";
    EXPECT_EQ(Compositor::nextFrameDate(), INFINITY);
    other->setNeedsDisplay();
    EXPECT_EQ(Compositor::nextFrameDate(), harness.now()) << "with nothing moving, a timer's change is drawn at once";
    harness.advance(0.1);
  }

  // A badge's wiggle runs 2 s, cut off with the fade at 1.2 s: the frames end with it.
  for (double rate : {0.0, 30.0}) {
    SCOPED_TRACE(rate);
    auto wiggle = BasicAnimation::animationWithKeyPath("transform");
    wiggle->setDuration(2.0);
    wiggle->setToValue(badge->layer().transform().rotate(0.2, 0, 0, 1));
    wiggle->setFrameRate(rate);
    badge->layer().addAnimation(wiggle, "wiggle");
    harness.advance(1.2);
    badge->layer().removeAllAnimations();
    harness.advance(0.1);  // the frame that shows it gone
    int before = harness.framesDrawn();
    harness.advance(1);
    EXPECT_EQ(harness.framesDrawn(), before) << "nothing moves after the removal";
  }
}

TEST_F(AnimationTest, RemovingARunningAnimationTellsItsDelegateItDidNotFinish) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  root->addSubview(v);
  StopRecorder delegate;
  delegate.harness = &harness;
  auto fade = BasicAnimation::animationWithKeyPath("opacity");
  fade->setDuration(1.0);
  fade->setToValue(0.0);
  fade->setDelegate(&delegate);
  v->layer().addAnimation(fade, "fade");
  harness.advance(0.4);
  v->layer().removeAllAnimations();
  EXPECT_EQ(v->layer().presentationOpacity(), 1.0);
  harness.advance(2);
  ASSERT_EQ(delegate.stops.size(), 1u);
  EXPECT_FALSE(delegate.stops[0].first);
  EXPECT_NEAR(delegate.stops[0].second, 0.4, 1e-9);
}

TEST_F(AnimationTest, DelegateThatDropsTheAnimatedViewIsSafe) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  root->addSubview(v);
  StopRecorder delegate;
  delegate.harness = &harness;
  delegate.onStop = [&] { v->removeFromSuperview(); v.reset(); };
  auto fade = BasicAnimation::animationWithKeyPath("opacity");
  fade->setDuration(0.5);
  fade->setToValue(0.0);
  fade->setDelegate(&delegate);
  v->layer().addAnimation(fade, "fade");
  harness.advance(1);
  EXPECT_EQ(delegate.stops.size(), 1u);
  EXPECT_FALSE(v);
}

// A view whose content is a flat colour: makes the two faces of a flip easy to tell apart.
class Swatch : public View {
 public:
  Swatch(Rect frame, kit::graphics::Color colour) : View(frame), _colour(colour) {}
  int draws = 0;
  void drawRect(Rect r) override {
    ++draws;
    auto* canvas = currentContext();
    canvas->setFillColor(_colour);
    canvas->fillRect(r);
  }

 private:
  kit::graphics::Color _colour;
};

TEST_F(AnimationTest, FlipSwapsTwoSubviewsAndTurnsBetweenPicturesOfBoth) {
  auto layer = std::make_shared<View>(Screen::applicationFrame().offset(0, -20));
  root->addSubview(layer);
  auto red = std::make_shared<Swatch>(layer->bounds(), kit::graphics::Color::colorWithRed(1, 0, 0, 1));
  auto blue = std::make_shared<Swatch>(layer->bounds(), kit::graphics::Color::colorWithRed(0, 0, 1, 1));
  layer->addSubview(red);
  ViewAnimation::beginAnimations("");
  ViewAnimation::setAnimationDuration(0.85);
  ViewAnimation::setAnimationTransition(AnimationTransition::FlipFromRight, layer.get(), true);
  ViewAnimation::setAnimationDidStop(recordStop());
  red->removeFromSuperview();
  layer->addSubview(blue);
  ViewAnimation::commitAnimations();
  EXPECT_EQ(layer->subviews().size(), 1u);
  EXPECT_EQ(layer->subviews()[0], blue);

  auto centre = [&] { return harness.render().image->pixelAt(320, 480); };  // screen (160, 240) at 2x
  harness.advance(0.1);
  EXPECT_GT(centre().red, 0.5);   // still the old face
  EXPECT_LT(centre().blue, 0.5);
  harness.advance(0.65);
  EXPECT_GT(centre().blue, 0.4);  // the new face turning in
  harness.advance(0.1);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NEAR(stops[0].second, 0.85, 1e-9);
  EXPECT_GT(centre().blue, 0.9);
}

// A flip's new face is how the block's changes leave the container: a view made inside the block
// stands where it is going (its own animation from nothing is hidden by the flip), and the
// keyboard's bar for a field that came in turns with it instead of being drawn apart or sliding in.
TEST_F(AnimationTest, AFlipTurnsInWhatTheBlockBuiltWithTheKeyboardBarOfAFieldInIt) {
  auto layer = std::make_shared<View>(Screen::applicationFrame().offset(0, -20));  // window y 20 to 480
  root->addSubview(layer);
  auto red = std::make_shared<Swatch>(layer->bounds(), kit::graphics::Color::colorWithRed(1, 0, 0, 1));
  layer->addSubview(red);
  ViewAnimation::beginAnimations("");
  ViewAnimation::setAnimationDuration(0.85);
  ViewAnimation::setAnimationTransition(AnimationTransition::FlipFromRight, layer.get(), true);
  red->removeFromSuperview();
  auto blue = std::make_shared<Swatch>(Rect(0, 0, 320, 200), kit::graphics::Color::colorWithRed(0, 0, 1, 1));
  layer->addSubview(blue);
  auto field = std::make_shared<TextField>(Rect(60, 300, 200, 25));
  layer->addSubview(field);
  field->becomeFirstResponder();
  ViewAnimation::commitAnimations();

  auto* bar = KeyboardBar::current();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->layer().presentationPosition(), bar->layer().position()) << "the bar does not slide in";
  EXPECT_EQ(bar->layer().presentationBounds(), bar->layer().bounds());
  auto isBar = [](kit::graphics::Color c) { return std::fabs(c.red - 0.82) < 0.05 && std::fabs(c.blue - 0.87) < 0.05; };
  auto* flip = AnimationSystem::transitionFor(layer.get());
  ASSERT_TRUE(flip && flip->after);
  EXPECT_GT(flip->after->pixelAt(320, 200).blue, 0.9) << "the new view, where it is going";
  EXPECT_TRUE(isBar(flip->after->pixelAt(40, 880))) << "the bar, over the container's bottom (y 440)";

  auto screen = [&](double x, double y) { return harness.render().image->pixelAt(int(x * 2), int(y * 2)); };
  harness.advance(0.425);  // edge on: nothing of either face at the sides
  EXPECT_FALSE(isBar(screen(10, 470))) << "the bar turns with the container";
  harness.advance(0.5);
  EXPECT_TRUE(isBar(screen(10, 470))) << "and stands on its own once the flip is over";
  EXPECT_GT(screen(160, 120).blue, 0.9);
}

// Counts the canvases of one size that the installed engine makes, and makes them with it.
class CanvasCounter : public kit::graphics::Engine {
 public:
  CanvasCounter(int width, int height) : _engine(kit::graphics::Engine::current()), _width(width), _height(height) {
    kit::graphics::Engine::install(this);
  }
  ~CanvasCounter() override { kit::graphics::Engine::install(&_engine); }
  int made = 0;

  std::shared_ptr<kit::graphics::Bitmap> decodePNG(const std::vector<std::uint8_t>& png) override {
    return _engine.decodePNG(png);
  }
  std::shared_ptr<kit::graphics::Bitmap> decodePNGFile(const std::filesystem::path& path,
                                                       const std::vector<std::uint8_t>& png) override {
    return _engine.decodePNGFile(path, png);
  }
  std::unique_ptr<kit::graphics::OffscreenCanvas> makeCanvas(int width, int height, double scale) override {
    if (width == _width && height == _height) ++made;
    return _engine.makeCanvas(width, height, scale);
  }
  bool hasFontFamily(const std::string& family) override { return _engine.hasFontFamily(family); }
  double lineHeight(const kit::graphics::Font& font) override { return _engine.lineHeight(font); }
  kit::graphics::Size sizeWithText(std::string_view text, const kit::graphics::Font& font, double width) override {
    return _engine.sizeWithText(text, font, width);
  }

 private:
  kit::graphics::Engine& _engine;
  int _width, _height;
};

// A flip's pictures are drawn in canvases made ahead (prepareTransition) and kept from one flip to
// the next, each cleared: a screen-sized canvas is slow to make in a browser, at the flip's start.
TEST_F(AnimationTest, FlipsDrawTheirPicturesInCanvasesMadeAheadAndClearedForTheNext) {
  auto layer = std::make_shared<View>(Rect(10, 10, 300, 400));  // 600 x 800 pixels at 2x
  root->addSubview(layer);
  auto red = std::make_shared<Swatch>(Rect(0, 0, 300, 390), kit::graphics::Color::colorWithRed(1, 0, 0, 1));
  auto blue = std::make_shared<Swatch>(Rect(0, 0, 300, 200), kit::graphics::Color::colorWithRed(0, 0, 1, 1));
  layer->addSubview(red);
  harness.render();  // the views' own stores (the container's is its size)
  CanvasCounter counter(600, 800);
  ViewAnimation::prepareTransition(layer.get());
  EXPECT_EQ(counter.made, 2) << "both faces' canvases, made ahead";
  auto flip = [&](View& from, std::shared_ptr<View> to) {
    ViewAnimation::beginAnimations("");
    ViewAnimation::setAnimationDuration(0.85);
    ViewAnimation::setAnimationTransition(AnimationTransition::FlipFromRight, layer.get(), true);
    from.removeFromSuperview();
    layer->addSubview(std::move(to));
    ViewAnimation::commitAnimations();
    auto* group = AnimationSystem::transitionFor(layer.get());
    EXPECT_TRUE(group && group->before && group->after);
    return group;
  };
  for (int round = 0; round < 3; ++round) {
    bool toBlue = round % 2 == 0;
    auto* group = flip(toBlue ? *red : *blue, toBlue ? std::shared_ptr<View>(blue) : red);
    ASSERT_TRUE(group && group->before && group->after);
    auto* before = group->before.get();
    auto* after = group->after.get();
    // The red face covers the container down to 390; the blue one only its top: below it, nothing of an
    // earlier picture may show through.
    auto* redFace = toBlue ? before : after;
    auto* blueFace = toBlue ? after : before;
    EXPECT_GT(redFace->pixelAt(300, 700).red, 0.9) << round;
    EXPECT_GT(blueFace->pixelAt(300, 200).blue, 0.9) << round;
    EXPECT_LT(blueFace->pixelAt(300, 700).alpha, 0.01) << "cleared before it is drawn again, round " << round;
    harness.advance(0.9);
    EXPECT_EQ(AnimationSystem::transitionFor(layer.get()), nullptr);
  }
  EXPECT_EQ(counter.made, 2) << "no flip made a canvas of its own";
}

// A screen that turns flips itself (the browser's), keeping the flips it was handed last.
class KeptStage final : public FlipStage {
 public:
  std::vector<FlipPlan> flips;
  void showFlips(const std::vector<FlipPlan>& shown) override { flips = shown; }
};

// A flip over the whole screen that starts from what a stage's screen shows draws no picture of its
// first face: the screen's own picture is that face. Drawn over (a badge above it), the flip stays in
// the picture and starts from a copy of the screen as it stood, not from nothing.
TEST_F(AnimationTest, AFlipFromTheScreenAtRestTakesTheScreensPictureAsItsFirstFace) {
  for (bool drawnOver : {false, true}) {
    SCOPED_TRACE(drawnOver ? "drawn over" : "nothing over it");
    auto container = std::make_shared<View>(Screen::bounds());
    // Each face's view a little smaller than the screen, so that only the flip's pictures are screen-sized.
    auto red = std::make_shared<Swatch>(Rect(0, 0, 320, 400), kit::graphics::Color::colorWithRed(1, 0, 0, 1));
    auto blue = std::make_shared<Swatch>(Rect(0, 0, 320, 400), kit::graphics::Color::colorWithRed(0, 0, 1, 1));
    auto badge = std::make_shared<Swatch>(Rect(20, 40, 30, 30), kit::graphics::Color::colorWithRed(0, 1, 0, 1));
    container->addSubview(red);
    window->addSubview(container);
    if (drawnOver) window->addSubview(badge);
    const double scale = 2;
    const int width = int(Screen::bounds().width() * scale), height = int(Screen::bounds().height() * scale);
    kit::graphics::CairoCanvas screen(width, height, scale);
    KeptStage stage;
    Compositor compositor;
    compositor.setFlipStage(&stage);
    StatusBar bar;
    bar.visible = false;
    compositor.composeFrame(window.get(), screen, width, height, scale, bar, scale);
    Compositor::frameDrawn();
    auto green = [](kit::graphics::Color c) { return c.green > 0.9 && c.red < 0.1; };
    auto isRed = [](kit::graphics::Color c) { return c.red > 0.9 && c.blue < 0.1; };

    ViewAnimation::beginAnimations("");
    ViewAnimation::setAnimationDuration(0.85);
    ViewAnimation::setAnimationTransition(AnimationTransition::FlipFromRight, container.get(), true);
    red->removeFromSuperview();
    container->addSubview(blue);
    ViewAnimation::commitAnimations();
    auto* group = AnimationSystem::transitionFor(container.get());
    ASSERT_TRUE(group && group->after);
    EXPECT_TRUE(group->beforeOnScreen);
    EXPECT_FALSE(group->before) << "no picture drawn of the first face";

    harness.advance(1.0 / 60);
    compositor.composeFrame(window.get(), screen, width, height, scale, bar, scale);
    ASSERT_TRUE(group->before) << "the first face, given by the frame";
    EXPECT_TRUE(isRed(group->before->pixelAt(width / 2, height / 2)));
    EXPECT_EQ(green(group->before->pixelAt(70, 110)), drawnOver) << "the screen as it stood, badge and all";
    if (drawnOver) {
      EXPECT_TRUE(stage.flips.empty()) << "drawn over: the flip turns in the picture";
    } else {
      ASSERT_EQ(stage.flips.size(), 1u);
      EXPECT_TRUE(stage.flips[0].faces[0].screen);
    }
    harness.advance(1.0);
    EXPECT_EQ(AnimationSystem::transitionFor(container.get()), nullptr);
    container->removeFromSuperview();
    badge->removeFromSuperview();
  }
}

TEST_F(AnimationTest, OnlyDirtyViewsAreRedrawn) {
  auto a = std::make_shared<Swatch>(Rect(0, 0, 50, 50), kit::graphics::Color::whiteColor());
  auto b = std::make_shared<Swatch>(Rect(60, 0, 50, 50), kit::graphics::Color::whiteColor());
  root->addSubview(a);
  root->addSubview(b);
  harness.render();
  harness.render();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 1);
  b->setNeedsDisplay();
  a->setAlpha(0.5);  // compositing only
  harness.render();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 2);
}

}  // namespace
