// The drawing paths the compositor leans on: backing stores blended into a 640 x 960 pixel window,
// plain and under a transform with alpha, a stretched image, a line of text, and a snapshot.

#include <benchmark/benchmark.h>

#include <numbers>

#include "kit/graphics/CairoCanvas.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageContext.h"

using namespace kit::graphics;

namespace {

std::shared_ptr<Image> bubbleStore() {
  ImageContext ctx({58, 58}, 2);
  ctx.canvas().setFillColor({0.8, 0.9, 1, 0.9});
  ctx.canvas().fillRect({2, 2, 54, 54});
  return ctx.image();
}

void BM_BlendBackingStores(benchmark::State& state) {
  CairoCanvas window(640, 960, 2);
  auto store = bubbleStore();
  bool turned = state.range(0) != 0;
  double alpha = state.range(1) / 100.0;
  for (auto _ : state) {
    window.clear();
    for (int i = 0; i < 48; ++i) {
      // Six columns and eight rows: i = 7 gives column 1, row 1, at (54, 103). Columns are 51
      // points apart and stores 58 wide, so neighbours overlap by 7 points.
      Rect r(3 + (i % 6) * 51, 44 + (i / 6) * 59, 58, 58);
      if (turned) {
        CanvasStateSaver saver(window);
        // Moving the origin to the store's centre first makes it turn about that centre, hence the
        // rectangle from -29. The saver undoes both steps after each store; otherwise they would
        // add up across the sheet.
        window.translate(r.midX(), r.midY());
        window.rotate(0.2);
        window.drawImageInRect(store.get(), {-29, -29, 58, 58}, BlendMode::Normal, alpha);
      } else {
        window.drawImageInRect(store.get(), r, BlendMode::Normal, alpha);
      }
    }
    benchmark::DoNotOptimize(window.pixelData());
  }
}
// Four runs: upright and turned, each at alpha 1.0 and 0.7.
BENCHMARK(BM_BlendBackingStores)->ArgsProduct({{0, 1}, {100, 70}})->ArgNames({"turned", "alpha%"});

void BM_StretchedImage(benchmark::State& state) {
  CairoCanvas window(640, 960, 2);
  // Made outside the timed loop, so only the drawing is measured.
  auto strip = bubbleStore()->stretchableImageWithLeftCapWidth(20, 0);
  for (auto _ : state) {
    window.drawImageInRect(strip.get(), {0, 184, 320, 61});
    benchmark::DoNotOptimize(window.pixelData());
  }
}
BENCHMARK(BM_StretchedImage);

void BM_TextLine(benchmark::State& state) {
  ImageContext header({320, 42}, 2);
  Font font = Font::fontWithName("SignPainter-HouseBrush", 16);
  for (auto _ : state) {
    header.canvas().drawTextInRect("SECONDS REMAINING", {0, 16, 272, 30}, font, LineBreakMode::Clip,
                                   TextAlignment::Right);
  }
}
BENCHMARK(BM_TextLine);

void BM_Snapshot(benchmark::State& state) {
  ImageContext window({320, 480}, 2);
  for (auto _ : state) {
    window.canvas().fillRect({0, 0, 1, 1});  // a change, so each snapshot is a real copy
    benchmark::DoNotOptimize(window.image());
  }
}
BENCHMARK(BM_Snapshot);

}  // namespace

BENCHMARK_MAIN();
