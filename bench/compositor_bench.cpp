// Frames of a sheet of 48 bubble-sized views with images and a countdown label, at scale 2, through
// the frame entry both backends call (Compositor::composeFrame, which draws only the damage): a
// frame where every view redraws, one where a single view is dirty, one where nothing changed, and
// the countdown's tick; and the whole recomposite that screenshots use, for comparison.

#include <benchmark/benchmark.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/GraphicsContext.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

class Bubble : public kit::ui::View {
 public:
  using View::View;
  void drawRect(kit::graphics::Rect r) override {
    auto image = kit::graphics::Image::imageNamed("Unpopped.png");
    kit::ui::currentContext()->drawImageInRect(image.get(), r);
  }
};

struct Scene {
  kit::backend::headless::Harness harness{kit::backend::headless::Harness::Options{.screenHeight = 568}};
  std::shared_ptr<kit::ui::Window> window = std::make_shared<kit::ui::Window>(kit::ui::Screen::bounds());
  std::vector<std::shared_ptr<Bubble>> bubbles;
  std::shared_ptr<kit::ui::Label> countdown = std::make_shared<kit::ui::Label>(kit::graphics::Rect(262, 28, 52, 36));
  kit::graphics::ImageContext frame{kit::ui::Screen::bounds().size, 2};
  kit::ui::Compositor compositor;
  kit::ui::StatusBar bar{true, "09:41", false, false};

  Scene() {
    kit::foundation::Bundle::mainBundle().setResourcePath(POPSHEET_BENCH_BUNDLE_DIR);
    window->makeKeyAndVisible();
    auto field = std::make_shared<kit::ui::View>(kit::ui::Screen::applicationFrame());
    field->setBackgroundColor(kit::graphics::Color::colorWithRed(0.462, 0.608, 0.725, 1));
    window->addSubview(field);
    for (int column = 0; column < 6; ++column) {
      for (int row = 0; row < 8; ++row) {
        auto b = std::make_shared<Bubble>(
            kit::graphics::Rect(3 + 51 * column, (column % 2 ? 73 : 44) + 59 * row, 58, 58));
        field->addSubview(b);
        bubbles.push_back(b);
      }
    }
    countdown->setFont(kit::graphics::Font::fontWithName("DBLCDTempBlack", 30));
    countdown->setText("45");
    window->addSubview(countdown);
  }
  // One frame as a backend draws it; returns the number of damaged rectangles.
  std::size_t render() {
    auto size = kit::ui::Screen::bounds().size;
    auto damage = compositor.composeFrame(window.get(), frame.canvas(), static_cast<int>(size.width * 2),
                                          static_cast<int>(size.height * 2), 2, bar);
    kit::ui::Compositor::frameDrawn();
    return damage.size();
  }
};

void BM_FullFrame48Views(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (auto& b : scene.bubbles) b->setNeedsDisplay();
    scene.render();
  }
}
BENCHMARK(BM_FullFrame48Views)->Unit(benchmark::kMillisecond);

void BM_FrameOneDirtyView(benchmark::State& state) {
  Scene scene;
  scene.render();
  for (auto _ : state) {
    scene.bubbles[17]->setNeedsDisplay();
    scene.render();
  }
}
BENCHMARK(BM_FrameOneDirtyView)->Unit(benchmark::kMillisecond);

void BM_FrameNothingDamaged(benchmark::State& state) {
  Scene scene;
  scene.render();
  for (auto _ : state) benchmark::DoNotOptimize(scene.render());
}
BENCHMARK(BM_FrameNothingDamaged)->Unit(benchmark::kMillisecond);

void BM_FrameCountdownTick(benchmark::State& state) {
  Scene scene;
  scene.render();
  int seconds = 45;
  for (auto _ : state) {
    seconds = seconds > 0 ? seconds - 1 : 45;
    scene.countdown->setText(std::to_string(seconds));
    scene.render();
  }
}
BENCHMARK(BM_FrameCountdownTick)->Unit(benchmark::kMillisecond);

// Every pixel again, as screenshots and tests draw a frame.
void BM_WholeRecomposite(benchmark::State& state) {
  Scene scene;
  scene.render();
  for (auto _ : state) kit::ui::Compositor::render(*scene.window, scene.frame.canvas(), 2, scene.bar);
}
BENCHMARK(BM_WholeRecomposite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
