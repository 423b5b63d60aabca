// Frames of a sheet of 48 bubble-sized views with images, at scale 2 (640 x 960 pixels): a full
// frame where every view redraws, and a frame where only one view is dirty.

#include <benchmark/benchmark.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/GraphicsContext.h"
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
  kit::graphics::ImageContext frame{kit::ui::Screen::bounds().size, 2};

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
  }
  void render() {
    kit::ui::StatusBar bar{true, "09:41", false, false};
    kit::ui::Compositor::render(*window, frame.canvas(), 2, bar);
    kit::ui::Compositor::frameDrawn();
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

}  // namespace

BENCHMARK_MAIN();
