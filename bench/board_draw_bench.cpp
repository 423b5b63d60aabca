// The end-of-round board drawn whole at scale 2, with the competition file's value a short word and
// a long unbroken one (a broken or hostile server can send anything, and the copy stays cached for a
// day and a half): the panel shows four lines at most, so the board must cost about the same either
// way. Argument: the value's length in bytes (4 MiB: as much as a download can bring).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchFolders.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/ImageContext.h"
#include "kit/ui/GraphicsContext.h"
#include "scores/EndGame.h"

namespace {

namespace fs = std::filesystem;

// The competition file with VALUE as the shown field: eleven lines, each ended by a line feed.
void writeCompetitionFile(std::size_t valueBytes) {
  std::string head;
  for (int i = 1; i <= 10; ++i) head += "line " + std::to_string(i) + "\n";
  const std::string before = head + "Pro\t", after = "\tend\n";
  // The whole file is kept within what a download may bring, so the game reads it back.
  constexpr std::size_t kMostADownloadBrings = 4u << 20;
  std::size_t room = kMostADownloadBrings - before.size() - after.size();
  std::string value(std::min(valueBytes, room), 'w');
  fs::create_directories(kit::foundation::Paths::cachesDirectory());
  std::ofstream(kit::foundation::Paths::cachesDirectory() / "proScores.txt", std::ios::binary)
      << before << value << after;
}

void BM_BoardDraw(benchmark::State& state) {
  static popsheet::bench::Folders folders;
  kit::backend::headless::Harness harness;
  kit::foundation::Bundle::mainBundle().setResourcePath(POPSHEET_BENCH_BUNDLE_DIR);
  writeCompetitionFile(static_cast<std::size_t>(state.range(0)));
  auto board = std::make_shared<popsheet::EndGame>(kit::graphics::Rect(0, 0, 320, 460));
  kit::graphics::ImageContext store({320, 460}, 2);
  for (auto _ : state) {
    kit::ui::GraphicsContextScope scope(store.canvas());
    board->drawRect(board->bounds());
  }
  state.SetLabel(std::to_string(state.range(0)) + "-byte value");
}
BENCHMARK(BM_BoardDraw)->Arg(8)->Arg(100000)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
